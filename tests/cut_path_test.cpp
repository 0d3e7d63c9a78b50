// A configured path longer than what was read is cut short, and its beginning
// often names a parent folder; a path that is not all text shows U+FFFD where
// the file's bytes stand, and names another file: the removal leaves such
// paths alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "plan/config.h"
#include "plan/state.h"
#include "run/removal.h"
#include "sys/utf8.h"
#include "tests/support/fake_filesystem.h"
#include "tests/support/ini_files.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

const WString kFailed =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

class CutPathTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }
};

TEST_F(CutPathTest, IsNeitherLookedAtNorTouched) {
  FakeFileSystem fake;
  fake.UsePosixPaths("/");
  fake.AddFile("/top/sibling.txt");
  fake.AddFile("/other/file.txt");
  g_arrDeletePaths = {u"/top", u"/other"};
  g_arrDeletePathRefused = {true};  // positions it does not reach are not refused

  RemoveConfiguredPaths(fake);

  EXPECT_EQ(g_arrCommands, (CStringArray{u"/top" + kFailed, u"/other deleted successfully."}));
  EXPECT_EQ(fake.Paths(), (std::vector<std::string>{"/", "/top", "/top/sibling.txt"}));
  for (const std::string& line : fake.Log()) EXPECT_EQ(line.find("top"), std::string::npos) << line;
}

// A folder below `scratch` whose path, as the program's path text, is
// `length` characters long; its path relative to `scratch`.
std::string MakeFolderOfLength(const ScratchDir& scratch, size_t length) {
  std::string relative;
  while (scratch.Wide(relative).size() < length) {
    const size_t room = length - scratch.Wide(relative).size() - 1;  // less the separator
    // Names of 200 characters, and never leave room for an empty one.
    const size_t name = room <= 200 ? room : room - 200 == 1 ? 150 : 200;
    relative += (relative.empty() ? "" : "/") + Repeat("p", name);
  }
  fs::create_directories(scratch.path() / relative);
  return relative;
}

// The folder whose path is the first 1023 characters of the configured path
// holds a file beside what was configured; the Windows reader would deliver
// that folder for a 1035-character value, and for one whose length wraps past
// 65 536 to 1023.
TEST_F(CutPathTest, ParentOfALongPathStays) {
  for (const size_t length : {size_t{1035}, size_t{65536 + 1023}}) {
    SCOPED_TRACE(length);
    ResetProgramState();
    ScratchDir scratch;
    const std::string folder = MakeFolderOfLength(scratch, 1023);
    const WString parent = scratch.Wide(folder);
    ASSERT_EQ(parent.size(), 1023u);
    const fs::path sibling = scratch.Write(folder + "/sibling.txt", "keep");
    ASSERT_TRUE(fs::exists(sibling));
    const WString configured = parent + WString(1, PathSeparator()) +
                               WString(length - parent.size() - 1, u'c');
    scratch.Write("uninstall_driver.ini",
                  "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
                  "[uninstall_delete_file_path]\r\n1=" + EncodeUtf8(configured) + "\r\n");

    LoadUninstallIni(scratch.Wide("uninstall_driver.ini"), SystemProfileReader());
    ASSERT_EQ(g_arrDeletePaths, (CStringArray{LowerAscii(parent)}));
    RemoveConfiguredPaths(SystemFileSystem());

    EXPECT_EQ(g_arrCommands, (CStringArray{LowerAscii(parent) + kFailed}));
    EXPECT_TRUE(fs::exists(sibling));
  }
}

// Files whose names hold U+FFFD stand beside what the configuration meant;
// a value with bytes that are no UTF-8, or (UTF-16) with a surrogate without
// its other half, would read as such a name. It gets the failure line and the
// file stays; a well-formed path of the same file still goes.
TEST_F(CutPathTest, PathThatIsNotAllTextIsLeftAlone) {
  struct Case {
    const char* what;
    std::string utf8;    // the value's name, in a UTF-8 file
    WString utf16;       // or in a UTF-16 file
    std::string victim;  // the name it reads as, in UTF-8
  };
  const Case cases[] = {
      {"a byte that is no UTF-8", "\xFF.txt", u"", "\xEF\xBF\xBD.txt"},
      {"an encoded surrogate", "\xED\xA0\xBD.txt", u"",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt"},
      {"UTF-16 with a lone second half", "", u"\xDE00.txt", "\xEF\xBF\xBD.txt"},
      {"UTF-16 with a lone first half", "", u"\xD83D.txt", "\xEF\xBF\xBD.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProgramState();
    ScratchDir scratch;
    const fs::path victim = scratch.Write(c.victim, "keep");
    const fs::path meant = scratch.Write("meant.txt", "doomed");
    const WString folder = scratch.Wide() + WString(1, PathSeparator());
    const std::string head =
        "[after_uninstall_delete_file]\r\nIsDelete=1\r\n[uninstall_delete_file_path]\r\n1=";
    scratch.Write("uninstall_driver.ini",
                  c.utf16.empty()
                      ? head + EncodeUtf8(folder) + c.utf8 + "\r\n2=" +
                            EncodeUtf8(folder + u"meant.txt") + "\r\n"
                      : Utf16LeFile(DecodeUtf8(head) + folder + c.utf16 + u"\r\n2=" + folder +
                                    u"meant.txt\r\n"));

    LoadUninstallIni(scratch.Wide("uninstall_driver.ini"), SystemProfileReader(),
                     SystemFileSystem().IgnoresNameCase());
    ASSERT_EQ(g_arrDeletePaths.size(), 2u);
    EXPECT_NE(g_arrDeletePaths[0].find(u'\uFFFD'), WString::npos);
    RemoveConfiguredPaths(SystemFileSystem());

    EXPECT_EQ(g_arrCommands, (CStringArray{g_arrDeletePaths[0] + kFailed,
                                           g_arrDeletePaths[1] + u" deleted successfully."}));
    EXPECT_TRUE(fs::exists(victim));
    EXPECT_FALSE(fs::exists(meant));
  }
}

}  // namespace
