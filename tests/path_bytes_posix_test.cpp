// Linux file names as bytes through wide text and back.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "sys/filesystem.h"
#include "sys/path_bytes_posix.h"
#include "sys/utf8.h"
#include "tests/support/scratch.h"

namespace {

TEST(PathBytes, EveryNameComesBackAsItsOwnBytes) {
  struct Case {
    std::string bytes;
    WString wide;
  };
  const Case cases[] = {
      {"/opt/tool/uninstall_driver.ini", u"/opt/tool/uninstall_driver.ini"},
      {"/daten/\xC3\x9C" "bersicht", u"/daten/\u00DCbersicht"},          // UTF-8 as text
      {"\xF0\x9F\x98\x80", u"\U0001F600"},                               // four bytes, two units
      {"a\xFF" "b", u"a\xDCFF" "b"},                                     // a stray byte
      {"\xC3", u"\xDCC3"},                                               // a sequence cut short
      {"\xC3(", u"\xDCC3("},                                             // a bad continuation
      {"\xE2\x82", u"\xDCE2\xDC82"},                                     // each byte on its own
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                                     // an over-long form
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},                           // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},                 // beyond U+10FFFF
      {"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(PathFromBytes(c.bytes), c.wide);
    EXPECT_EQ(PathToBytes(c.wide), c.bytes);
  }
}

// Wide text that no file name gave: what EncodeUtf8 writes for it, except
// for the code units that stand for bytes.
TEST(PathBytes, LoneSurrogatesOutsideTheByteRangeAreReplaced) {
  EXPECT_EQ(PathToBytes(u"\xD800x"), EncodeUtf8(u"\xD800x"));
  EXPECT_EQ(PathToBytes(u"\xDC7F"), "\xEF\xBF\xBD");
  EXPECT_EQ(PathToBytes(u"\xDBFF"), "\xEF\xBF\xBD");
  EXPECT_EQ(PathToBytes(u"\xDC80"), "\x80");
}

// The real file system finds a file in a folder whose name is not UTF-8,
// and lists that folder's entries under names that lead back to them.
TEST(PathBytes, FileSystemFindsNamesThatAreNotUtf8) {
  ScratchDir scratch;
  const std::string folder = (scratch.path() / "odd-\xFF\xC3").string();
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  scratch.Write("odd-\xFF\xC3/uninstall_driver.ini", "x");
  FileSystem& fileSystem = SystemFileSystem();
  EXPECT_TRUE(fileSystem.PathExists(PathFromBytes(folder + "/uninstall_driver.ini")));
  EXPECT_FALSE(fileSystem.PathExists(DecodeUtf8(folder + "/uninstall_driver.ini")));

  const OpenedPath opened =
      OpenConfiguredPath(fileSystem, PathFromBytes(scratch.path().string()), WString());
  ASSERT_EQ(opened.status, OpenedPath::kOpened);
  auto listing = opened.object->List();
  ASSERT_NE(listing, nullptr);
  FolderEntry entry;
  WString found;
  while (listing->Next(entry)) {
    if (entry.name != u"." && entry.name != u"..") found = entry.name;
  }
  EXPECT_EQ(found, u"odd-\xDCFF\xDCC3");

  // Opened one name at a time, the folder holds the same file.
  std::unique_ptr<FileObject> file;
  ASSERT_EQ(opened.object->OpenChild(found, file), OpenStatus::kOpened);
  std::unique_ptr<FileObject> config;
  EXPECT_EQ(file->OpenChild(u"uninstall_driver.ini", config), OpenStatus::kOpened);
}

}  // namespace
