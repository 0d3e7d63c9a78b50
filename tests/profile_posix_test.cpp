// Our own profile reader as the Linux build's system reader: files that are no
// proper initialisation file at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "plan/profile.h"
#include "tests/support/ini_files.h"
#include "tests/support/scratch.h"

namespace {

// Reads the keys the configuration loader reads, as it reads them.
void ExpectLoaderKeysEmpty(const WString& path) {
  for (const char16_t* section : {u"uninstall_driver_inf", u"uninstall_delete_file_path"}) {
    for (int n = 1; n <= 1000; ++n) {
      const std::string key = std::to_string(n);
      ASSERT_EQ(SystemProfileReader().GetString(section, WidenAscii(key.c_str()), 1024, path), u"")
          << key;
    }
  }
  EXPECT_EQ(SystemProfileReader().GetInt(u"after_uninstall_delete_file", u"IsDelete", 0, path), 0);
}

// Bytes 0..255 in a fixed pseudo-random order: nothing a person would write.
std::string BinaryBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<char>(state >> 24);
  }
  return bytes;
}

TEST(PosixProfileReader, BinaryFilesGiveEmptyValues) {
  ScratchDir dir;
  dir.Write("binary.ini", BinaryBytes(1 << 20));
  ExpectLoaderKeysEmpty(dir.Wide("binary.ini"));
  dir.Write("utf16.ini", "\xFF\xFE" + BinaryBytes(1 << 20));
  ExpectLoaderKeysEmpty(dir.Wide("utf16.ini"));
}

// Far beyond the size limit: a well-formed file of 50 MB names nothing.
TEST(PosixProfileReader, FiftyMegabyteFileNamesNothing) {
  ScratchDir dir;
  const std::string filler = Repeat("x", 1000);
  std::string text = "[uninstall_driver_inf]\r\n1=first.inf\r\n";
  for (int n = 0; text.size() < 50u << 20; ++n) text += "f" + std::to_string(n) + "=" + filler + "\r\n";
  text += "[after_uninstall_delete_file]\r\nIsDelete=1\r\n";
  dir.Write("big.ini", text);
  text.clear();
  ExpectLoaderKeysEmpty(dir.Wide("big.ini"));
  EXPECT_EQ(SystemProfileReader().GetString(u"uninstall_driver_inf", u"f7", 200, dir.Wide("big.ini")),
            u"");
}

TEST(PosixProfileReader, MillionCharacterLines) {
  ScratchDir dir;
  const std::string million = Repeat("7", 1000000);
  dir.Write("long.ini", "[" + million + "]\r\n" + million + "\r\n[s]\r\nk=" + million + "\r\n");
  const WString path = dir.Wide("long.ini");
  // 1 000 000 wraps to 16 960 characters, more than the buffer holds.
  EXPECT_EQ(SystemProfileReader().GetString(u"s", u"k", 200, path), WString(199, u'7'));
  EXPECT_EQ(SystemProfileReader().GetString(u"s", u"7", 200, path), u"");
}

// Only regular files are read: a pipe or a device would block or never end.
TEST(PosixProfileReader, PipesAndDevicesAreNotRead) {
  ScratchDir dir;
  const std::string fifo = (dir.path() / "fifo.ini").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ExpectLoaderKeysEmpty(dir.Wide("fifo.ini"));
  ExpectLoaderKeysEmpty(u"/dev/zero");
  ExpectLoaderKeysEmpty(dir.Wide());
}

}  // namespace
