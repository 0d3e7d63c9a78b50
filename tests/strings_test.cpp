#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "sys/cmdwords.h"
#include "sys/strings.h"
#include "sys/utf8.h"

TEST(LowerAscii, FoldsOnlyAToZ) {
  EXPECT_EQ(LowerAscii(u"C:\\Daten\\\u00DCbersicht.TXT"), u"c:\\daten\\\u00DCbersicht.txt");
  EXPECT_EQ(LowerAscii(u"@[`{"), u"@[`{");
}

TEST(EqualsAsciiNoCase, ComparesWholeTexts) {
  EXPECT_TRUE(EqualsAsciiNoCase(u"-SILENT", u"-silent"));
  EXPECT_FALSE(EqualsAsciiNoCase(u"-silent ", u"-silent"));
  EXPECT_FALSE(EqualsAsciiNoCase(u"-s", u"-silent"));
  EXPECT_FALSE(EqualsAsciiNoCase(u"-\u0130", u"-i"));  // no folding beyond ASCII
}

TEST(SplitCommandWords, BlanksSeparateAndQuotesGroup) {
  using W = std::vector<std::string>;
  EXPECT_EQ(SplitCommandWords("net stop \"Velquor Link Agent Service\""),
            (W{"net", "stop", "Velquor Link Agent Service"}));
  EXPECT_EQ(SplitCommandWords("  pnputil\t/enum-drivers  "), (W{"pnputil", "/enum-drivers"}));
  EXPECT_EQ(SplitCommandWords("a\"b c\"d \"\""), (W{"ab cd", ""}));
  EXPECT_EQ(SplitCommandWords("x \"unclosed y"), (W{"x", "unclosed y"}));
  EXPECT_EQ(SplitCommandWords(""), W{});
}

// Only a bare name is ever looked up, and only in the system folder: a first
// word that names a folder, a drive or anything a file name cannot hold gives
// no program at all.
TEST(SystemProgramFileName, OnlyBareNamesNameAProgram) {
  const struct {
    const char* line;
    const char* file;
  } cases[] = {
      {"pnputil /delete-driver oem3.inf /uninstall /force", "pnputil.exe"},
      {"net stop \"Velquor Link Agent Service\"", "net.exe"},
      {"sc delete \"Velquor Link Setup Service\"", "sc.exe"},
      {"  \"pnputil\"\t/enum-drivers", "pnputil.exe"},
      {"test_child args x", "test_child.exe"},
      {"NET.EXE stop x", "NET.EXE"},
      {"\"net stop\" x", "net stop.exe"},  // one quoted word, still a bare name
      {"", ""},
      {"   ", ""},
      {"\"\" x", ""},
      {".", ""},
      {"..", ""},
      {"net. stop", ""},
      {"\"net \" stop", ""},
      {".\\net stop x", ""},
      {"..\\pnputil /enum-drivers", ""},
      {"tools\\pnputil /enum-drivers", ""},
      {"tools/pnputil /enum-drivers", ""},
      {"C:\\Windows\\System32\\pnputil.exe /enum-drivers", ""},
      {"C:pnputil /enum-drivers", ""},
      {"\"\\\\server\\share\\net.exe\" stop x", ""},
      {"\\\\?\\C:\\net.exe stop x", ""},
      {"net* stop", ""},
      {"n?t stop", ""},
      {"net|sc stop", ""},
      {"net<x", ""},
      {"net\x01 stop", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SystemProgramFileName(c.line), c.file);
  }
}

// Only absolute folders of PATH are searched: empty and relative entries
// would name the working folder or folders below it.
TEST(AbsoluteSearchFolders, KeepsOnlyAbsoluteEntriesInOrder) {
  using W = std::vector<std::string>;
  const struct {
    const char* path;
    W folders;
  } cases[] = {
      {"/usr/sbin:/usr/bin", W{"/usr/sbin", "/usr/bin"}},
      {"", W{}},
      {":", W{}},
      {":/usr/bin", W{"/usr/bin"}},
      {"/usr/bin:", W{"/usr/bin"}},
      {"/a::/b", W{"/a", "/b"}},
      {".:/usr/bin", W{"/usr/bin"}},
      {"./bin:bin:../x:~/bin:/usr/bin", W{"/usr/bin"}},
      {"/opt/my tools/:/", W{"/opt/my tools/", "/"}},
      {"bin", W{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("PATH=") + c.path);
    EXPECT_EQ(AbsoluteSearchFolders(c.path), c.folders);
  }
}

// ContainsText answers as std::u16string::find does, on texts from a small
// alphabet full of near misses: letters, a blank, and code units that share
// a byte with 'q' in either half.
TEST(ContainsText, AnswersAsFindDoes) {
  const char16_t alphabet[] = {u'v', u'q', u'.', u' ', u'i', u'Q', char16_t(0x7100), char16_t(0x7171),
                               char16_t(0x0171), char16_t(0x4E2D)};
  std::mt19937 random(4711);
  auto pick = [&](size_t size) {
    WString s;
    for (size_t i = 0; i < size; ++i) s.push_back(alphabet[random() % std::size(alphabet)]);
    return s;
  };
  int found = 0;
  for (int round = 0; round < 20000; ++round) {
    const WString text = pick(random() % 40);
    WString part = pick(1 + random() % 4);
    if (round % 3 == 0 && !text.empty()) {  // a piece of the text itself
      const size_t from = random() % text.size();
      part = text.substr(from, 1 + random() % (text.size() - from));
    }
    const bool expected = text.find(part) != WString::npos;
    found += expected;
    ASSERT_EQ(ContainsText(text, part), expected)
        << "text " << EncodeUtf8(text) << " part " << EncodeUtf8(part);
  }
  EXPECT_GT(found, 5000);
  EXPECT_TRUE(ContainsText(u"vqlink.inf", u""));
  EXPECT_FALSE(ContainsText(u"", u"q"));
  EXPECT_TRUE(ContainsText(WString(u"a\0q", 3), WString(u"\0q", 2)));
  EXPECT_FALSE(ContainsText(WString(u"a\0q", 3), WString(u"q\0", 2)));
}
