// The configuration file: where it is looked for, and what LoadUninstallIni
// makes of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "plan/state.h"
#include "plan/config.h"
#include "sys/codepage.h"
#include "sys/utf8.h"
#include "tests/support/environment.h"
#include "tests/support/ini_files.h"
#include "tests/support/probe.h"
#include "tests/support/scratch.h"

namespace {

// FakeProfile compares sections and the path verbatim, so only lookups under kFile with these
// exact section names reach stored values; any other path reads as absent.
const WString kInfSection = u"uninstall_driver_inf";
const WString kSwitchSection = u"after_uninstall_delete_file";
const WString kPathSection = u"uninstall_delete_file_path";
const WString kFile = u"cfg/uninstall_driver.ini";

// Turns a key number into its decimal text as a wide string, so 17 becomes u"17", matching how the
// list sections number their keys.
WString Key(int n) { return WidenAscii(std::to_string(n).c_str()); }

// Answers like the system reader would for one file (values as delivered,
// at most bufferSize - 1 units); nothing for any other path.
class FakeProfile : public ProfileReader {
 public:
  // A later Set of the same section and key replaces the earlier value, since the map holds one
  // value per pair.
  void Set(const WString& section, const WString& key, const WString& value) {
    strings_[{section, key}] = value;
  }
  void SetInt(const WString& section, const WString& key, int32_t value) {
    ints_[{section, key}] = value;
  }

  // What GetUnicodeString gives where it differs from GetString.
  void SetUnicode(const WString& section, const WString& key, const WString& value) {
    unicode_[{section, key}] = value;
  }

  // Returns at most bufferSize - 1 units, like a reader that keeps one unit for the terminator: a
  // 250-unit value read with bufferSize 200 comes back as its first 199. A zero bufferSize or
  // another path gives an empty string.
  WString GetString(const WString& section, const WString& key, size_t bufferSize,
                    const WString& path) override {
    const auto it = strings_.find({section, key});
    if (path != kFile || it == strings_.end() || bufferSize == 0) return WString();
    return it->second.substr(0, bufferSize - 1);
  }
  // Prefers a SetUnicode value and falls back to the Set one, so a test that sets only one text
  // still answers both readers. The second field is true only when nothing was cut: a 1024-unit
  // value read with bufferSize 1024 gives 1023 units and false.
  ProfileText GetUnicodeString(const WString& section, const WString& key, size_t bufferSize,
                               const WString& path) override {
    const auto own = unicode_.find({section, key});
    const auto delivered = strings_.find({section, key});
    const WString* value = own != unicode_.end()         ? &own->second
                           : delivered != strings_.end() ? &delivered->second
                                                         : nullptr;
    if (path != kFile || value == nullptr || bufferSize == 0) return ProfileText();
    const WString text = value->substr(0, bufferSize - 1);
    return ProfileText{text, text == *value};
  }
  // Gives defaultValue when the key was never set or the path differs, which lets a case leave
  // IsDelete unset.
  int32_t GetInt(const WString& section, const WString& key, int32_t defaultValue,
                 const WString& path) override {
    const auto it = ints_.find({section, key});
    return path != kFile || it == ints_.end() ? defaultValue : it->second;
  }

 private:
  // Keyed by (section, key); these values are what GetString delivers and, when unicode_ has no
  // entry for the pair, also what GetUnicodeString delivers.
  std::map<std::pair<WString, WString>, WString> strings_;
  std::map<std::pair<WString, WString>, WString> unicode_;
  std::map<std::pair<WString, WString>, int32_t> ints_;
};

// ResetProgramState runs before and after each test because LoadUninstallIni appends to global
// lists; without it, one test's names and paths would leak into the next.
class LoadUninstallIniTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }
  // Always loads kFile, the one path FakeProfile answers for.
  void Load() { LoadUninstallIni(kFile, profile); }

  FakeProfile profile;
};

// One value to plant; key is the number that Key turns into the key's text.
struct Entry {
  WString section;
  int key;
  WString value;
};

// An empty isDelete means IsDelete is never set; expectedIsDelete is what g_nIsDelete must hold
// afterwards, and infNames and paths are the expected global lists in order.
struct LoadCase {
  const char* name;
  std::vector<Entry> entries;
  std::optional<int32_t> isDelete;
  CStringArray infNames;
  int32_t expectedIsDelete;
  CStringArray paths;
};

class LoadUninstallIniTable : public LoadUninstallIniTest,
                              public ::testing::WithParamInterface<LoadCase> {};

// Plants the entries and, if given, IsDelete, loads once, and compares all three globals; the
// fixture's reset makes the starting lists empty.
TEST_P(LoadUninstallIniTable, FillsTheProgramState) {
  const LoadCase& c = GetParam();
  for (const Entry& e : c.entries) profile.Set(e.section, Key(e.key), e.value);
  if (c.isDelete) profile.SetInt(kSwitchSection, u"IsDelete", *c.isDelete);
  Load();
  EXPECT_EQ(g_arrInfNames, c.infNames);
  EXPECT_EQ(g_nIsDelete, c.expectedIsDelete);
  EXPECT_EQ(g_arrDeletePaths, c.paths);
}

// Two paths with capitals, so every case that reads them also shows the lowering to c:\a and
// d:\b.txt.
const std::vector<Entry> kTwoPaths = {{kPathSection, 1, u"C:\\A"}, {kPathSection, 2, u"D:\\B.TXT"}};

// Takes entries by value so the shared constant stays unchanged; the result is entries followed by
// more.
std::vector<Entry> With(std::vector<Entry> entries, const std::vector<Entry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// Across these cases a list stops at its first missing or empty key (key 3 absent hides key 4; key
// 1 absent yields nothing), only ASCII capitals are lowered, names are cut to 199 units and paths
// to 1023, and paths are read whenever IsDelete is nonzero, negative included, but not when it is
// 0 or unset. The lambda names each case by its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadUninstallIniTable,
    ::testing::Values(
        LoadCase{"NoValues", {}, std::nullopt, {}, 0, {}},
        LoadCase{"GapEndsTheList",
                 {{kInfSection, 1, u"a.inf"}, {kInfSection, 2, u"b.inf"}, {kInfSection, 4, u"d.inf"}},
                 std::nullopt, {u"a.inf", u"b.inf"}, 0, {}},
        LoadCase{"KeyOneMissing", {{kInfSection, 2, u"b.inf"}}, std::nullopt, {}, 0, {}},
        LoadCase{"EmptyValueEndsTheList",
                 {{kInfSection, 1, u"a.inf"}, {kInfSection, 2, u""}, {kInfSection, 3, u"c.inf"}},
                 std::nullopt, {u"a.inf"}, 0, {}},
        LoadCase{"OnlyAsciiCapitalsLowered",
                 {{kInfSection, 1, u"VQLINK.INF"}, {kInfSection, 2, u"\u00DCBER\u0130.INF"}},
                 std::nullopt, {u"vqlink.inf", u"\u00DCber\u0130.inf"}, 0, {}},
        LoadCase{"LongNameCutTo199", {{kInfSection, 1, WString(250, u'N')}}, std::nullopt,
                 {WString(199, u'n')}, 0, {}},
        LoadCase{"IsDeleteMissingReadsNoPaths", kTwoPaths, std::nullopt, {}, 0, {}},
        LoadCase{"IsDeleteZeroReadsNoPaths", kTwoPaths, 0, {}, 0, {}},
        LoadCase{"IsDeleteOne", kTwoPaths, 1, {}, 1, {u"c:\\a", u"d:\\b.txt"}},
        LoadCase{"IsDeleteTwoStillReadsPaths", kTwoPaths, 2, {}, 2, {u"c:\\a", u"d:\\b.txt"}},
        LoadCase{"IsDeleteNegativeReadsPaths", kTwoPaths, -1, {}, -1, {u"c:\\a", u"d:\\b.txt"}},
        LoadCase{"PathGapEndsTheList", With(kTwoPaths, {{kPathSection, 4, u"E:\\D"}}), 1, {}, 1,
                 {u"c:\\a", u"d:\\b.txt"}},
        LoadCase{"PathKeyOneMissing", {{kPathSection, 2, u"E:\\D"}}, 1, {}, 1, {}},
        LoadCase{"LongPathCutTo1023", {{kPathSection, 1, WString(1500, u'P')}}, 1, {}, 1,
                 {WString(1023, u'p')}},
        LoadCase{"NamesAndPathsIndependent",
                 With({{kInfSection, 2, u"b.inf"}}, kTwoPaths), 1, {}, 1,
                 {u"c:\\a", u"d:\\b.txt"}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// Keys 1 to 1001 are planted, yet exactly 1000 of each come back, so reading stops at key 1000
// although key 1001 exists; values are lowered, N17 becoming n17.
TEST_F(LoadUninstallIniTest, ReadsKeysOneToAThousand) {
  for (int n = 1; n <= 1001; ++n) {
    profile.Set(kInfSection, Key(n), u"N" + Key(n));
    profile.Set(kPathSection, Key(n), u"P" + Key(n));
  }
  profile.SetInt(kSwitchSection, u"IsDelete", 1);
  Load();
  ASSERT_EQ(g_arrInfNames.size(), 1000u);
  ASSERT_EQ(g_arrDeletePaths.size(), 1000u);
  for (int n = 1; n <= 1000; ++n) {
    EXPECT_EQ(g_arrInfNames[n - 1], u"n" + Key(n));
    EXPECT_EQ(g_arrDeletePaths[n - 1], u"p" + Key(n));
  }
}

// Entries already in the globals stay first; the loaded ones are appended after them rather than
// replacing them.
TEST_F(LoadUninstallIniTest, AppendsAfterWhatIsThere) {
  g_arrInfNames.push_back(u"kept.inf");
  g_arrDeletePaths.push_back(u"kept");
  profile.Set(kInfSection, u"1", u"A.INF");
  profile.Set(kPathSection, u"1", u"B");
  profile.SetInt(kSwitchSection, u"IsDelete", 1);
  Load();
  EXPECT_EQ(g_arrInfNames, (CStringArray{u"kept.inf", u"a.inf"}));
  EXPECT_EQ(g_arrDeletePaths, (CStringArray{u"kept", u"b"}));
}

// INF names are used as the reader delivers them, through the ANSI code page;
// paths come from the file's own Unicode text.
TEST_F(LoadUninstallIniTest, PathsComeFromTheFilesOwnText) {
  profile.Set(kInfSection, u"1", u"ANSI.INF");
  profile.SetUnicode(kInfSection, u"1", u"UNICODE.INF");
  profile.SetInt(kSwitchSection, u"IsDelete", 1);
  profile.Set(kPathSection, u"1", u"C:\\ANSI");
  // In the expected path the capital U with diaeresis stays as it is while the ASCII letters
  // around it are lowered.
  profile.SetUnicode(kPathSection, u"1", u"C:\\Daten\\\u00DCBERSICHT.TXT");
  Load();
  EXPECT_EQ(g_arrInfNames, (CStringArray{u"ansi.inf"}));
  EXPECT_EQ(g_arrDeletePaths, (CStringArray{u"c:\\daten\\\u00DCbersicht.txt"}));
}

// A value longer than what was read is held as its beginning and marked, so
// that the removal can leave it alone.
TEST_F(LoadUninstallIniTest, MarksPathsThatWereCutShort) {
  // 1023 units fit and are kept whole; 1024 and 1035 are both cut to 1023. g_arrDeletePathRefused
  // runs parallel to g_arrDeletePaths, index for index.
  profile.SetInt(kSwitchSection, u"IsDelete", 1);
  profile.Set(kPathSection, u"1", WString(1023, u'A'));
  profile.Set(kPathSection, u"2", WString(1024, u'B'));
  profile.Set(kPathSection, u"3", WString(1035, u'C'));
  profile.Set(kPathSection, u"4", u"D:\\SHORT");
  Load();
  EXPECT_EQ(g_arrDeletePaths, (CStringArray{WString(1023, u'a'), WString(1023, u'b'),
                                            WString(1023, u'c'), u"d:\\short"}));
  EXPECT_EQ(g_arrDeletePathRefused, (std::vector<bool>{false, true, true, false}));
}

// Real files through the system's reader and code page.
TEST_F(LoadUninstallIniTest, ReadsARealFile) {
  // Key 3 loses its double quotes and key 4 its single quotes and outer spaces in the expected
  // paths. Key 5 holds the byte 0xFF, which never occurs in UTF-8; key 6 is absent, so key 7 is
  // never read.
  ScratchDir dir;
  dir.Write("uninstall_driver.ini",
            "[uninstall_driver_inf]\r\n"
            "1=vqlink.inf\r\n"
            "2=vqmodem.inf\r\n"
            "3=VQSerial.inf\r\n"
            "\r\n"
            "[after_uninstall_delete_file]\r\n"
            "IsDelete=1\r\n"
            "\r\n"
            "[uninstall_delete_file_path]\r\n"
            "1=C:\\Program Files\\LinkTool\r\n"
            "2=C:\\ProgramData\\LinkTool\\Setup.log\r\n"
            "3=\"C:\\Daten\\\xC3\x9C" "bersicht.txt\"\r\n"
            "4=  'D:\\Single Quoted'  \r\n"
            "5=C:\\Bad\\\xFF.txt\r\n"
            "7=C:\\Temp\\old.txt\r\n");
  // The system reader replaces the fake here, so the path need not be kFile.
  LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader());
  EXPECT_EQ(g_arrInfNames, (CStringArray{u"vqlink.inf", u"vqmodem.inf", u"vqserial.inf"}));
  EXPECT_EQ(g_nIsDelete, 1);
  EXPECT_EQ(g_arrDeletePaths,
            (CStringArray{u"c:\\program files\\linktool", u"c:\\programdata\\linktool\\setup.log",
                          u"c:\\daten\\\u00DCbersicht.txt", u"d:\\single quoted",
                          u"c:\\bad\\\uFFFD.txt"}));
  // The byte that is no UTF-8 shows as U+FFFD: that path names another file.
  EXPECT_EQ(g_arrDeletePathRefused, (std::vector<bool>{false, false, false, false, true}));
}

// A folder stands where the file would be; the load must leave all lists empty and g_nIsDelete at
// 0.
TEST_F(LoadUninstallIniTest, FolderAtThePathGivesNothing) {
  ScratchDir dir;
  dir.Write("uninstall_driver.ini/x", "");
  LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader());
  EXPECT_TRUE(g_arrInfNames.empty());
  EXPECT_EQ(g_nIsDelete, 0);
  EXPECT_TRUE(g_arrDeletePaths.empty());
}

// Old editors save UTF-8 with a byte-order mark; it hides no section.
TEST_F(LoadUninstallIniTest, ByteOrderMarkHidesNothing) {
  // Both section orders are tried because the mark sits before whichever section comes first; each
  // round resets the state and takes a fresh scratch folder.
  const std::string mark = "\xEF\xBB\xBF";
  const std::string names = "[uninstall_driver_inf]\r\n1=VQLink.inf\r\n";
  const std::string rest =
      "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
      "[uninstall_delete_file_path]\r\n1=C:\\\xC3\x9C" "bersicht\r\n";
  for (const std::string& text : {mark + names + rest, mark + rest + names}) {
    SCOPED_TRACE(text);
    ResetProgramState();
    ScratchDir dir;
    dir.Write("uninstall_driver.ini", text);
    LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader());
    EXPECT_EQ(g_arrInfNames, (CStringArray{u"vqlink.inf"}));
    EXPECT_EQ(g_nIsDelete, 1);
    EXPECT_EQ(g_arrDeletePaths, (CStringArray{u"c:\\\u00DCbersicht"}));
  }
}

// A UTF-16 file holds the true characters: names and paths keep them.
TEST_F(LoadUninstallIniTest, Utf16FileGivesItsOwnCharacters) {
  // Key 3 is a full surrogate pair and is kept as it is; key 4 holds a high surrogate with no low
  // one after it and key 5 a lone low one, and both become U+FFFD in the expected paths.
  ScratchDir dir;
  dir.Write("uninstall_driver.ini",
            Utf16LeFile(u"[uninstall_driver_inf]\r\n1=VQ\u00DC.INF\r\n"
                        u"[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
                        u"[uninstall_delete_file_path]\r\n"
                        u"1=C:\\\u0141ukasz\\\u30C7\u30FC\u30BF\r\n2=C:\\Ok\r\n"
                        u"3=C:\\\xD83D\xDE00\r\n4=C:\\\xD83D.txt\r\n5=C:\\\xDC80\r\n"
                        u"6=C:\\Fine\r\n"));
  LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader());
  EXPECT_EQ(g_arrInfNames, (CStringArray{u"vq\u00DC.inf"}));
  EXPECT_EQ(g_arrDeletePaths,
            (CStringArray{u"c:\\\u0141ukasz\\\u30C7\u30FC\u30BF", u"c:\\ok", u"c:\\\xD83D\xDE00",
                          u"c:\\\uFFFD.txt", u"c:\\\uFFFD", u"c:\\fine"}));
  // A surrogate without its other half is no text: refused, not taken for a
  // name (on Linux U+DC80 would even stand for the byte 0x80).
  EXPECT_EQ(g_arrDeletePathRefused, (std::vector<bool>{false, false, false, true, true, false}));
}

// Whatever cut a value short (the 1023 characters read, a line whose length
// the Windows reader wraps at 65 536, a zero byte), the path is marked.
TEST_F(LoadUninstallIniTest, MarksPathsOfARealFileThatWereCutShort) {
  // Key 1 is exactly 1023 bytes and kept; key 2 is longer and cut to the same 1023. Keys 3 and 4
  // run past 65 536 characters, key 4 inside quotes. Key 5's literal is given its length of 16 so
  // the zero byte after c:\data is written. Key 6 has 1023 two-byte characters and fits; key 7 has
  // 1024 and is cut.
  ScratchDir dir;
  const std::string prefix = Repeat("p", 1023);
  dir.Write("uninstall_driver.ini",
            "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
            "[uninstall_delete_file_path]\r\n"
            "1=" + prefix + "\r\n" +
            "2=" + prefix + "\\sub\\folder\r\n" +
            "3=" + prefix + Repeat("q", 65536) + "\r\n" +
            "4=\"" + prefix + Repeat("r", 65536 - 1023 + 5) + "\"\r\n" +
            std::string("5=c:\\data\0\\sub\r\n", 16) +
            "6=" + Repeat("\xC3\x9C", 1023) + "\r\n" +
            "7=" + Repeat("\xC3\x9C", 1024) + "\r\n" +
            "8=c:\\fine\r\n");
  LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader());
  const WString cut(1023, u'p');
  EXPECT_EQ(g_arrDeletePaths,
            (CStringArray{cut, cut, cut, cut, u"c:\\data", WString(1023, u'\u00DC'),
                          WString(1023, u'\u00DC'), u"c:\\fine"}));
  EXPECT_EQ(g_arrDeletePathRefused,
            (std::vector<bool>{false, true, true, true, true, false, true, false}));
}

// An INF name that the ANSI code page `number` can express.
WString InfNameIn(unsigned number) {
  // Any other number gets a plain ASCII name; each listed one returns characters that the code
  // page can encode, which the test confirms by converting there and back.
  switch (number) {
    case 932: return u"\u30C9\u30E9\u30A4\u30D0.INF";
    case 936: return u"\u9A71\u52A8.INF";
    case 949: return u"\uB4DC\uB77C\uC774\uBC84.INF";
    case 950: return u"\u9A45\u52D5.INF";
    case 1252: return u"TR\u00C4IBER.INF";
    case 65001: return u"\u30C9\u30E9\u30A4\u30D0.INF";
    default: return u"DRIVER.INF";
  }
}

// Run once more under each double-byte code page (see tests/CMakeLists.txt):
// TORVANE_EXPECT_ACP says which code page the run must have. Paths written as
// UTF-8 come out exactly in every code page; the INF name, written in the
// code page, is read through it.
TEST(ConfigCodePage, PathsAreUtf8WhateverTheAnsiCodePage) {
  // TORVANE_EXPECT_ACP, when set, fails a run whose locale did not take effect; without it the
  // test runs under whatever code page the system has.
  const unsigned number = SystemAnsiCodePageNumber();
  if (const char* expected = std::getenv("TORVANE_EXPECT_ACP")) {
    ASSERT_EQ(std::to_string(number), expected) << "the run's locale is missing";
  }
  const WString infName = InfNameIn(number);
  // The INF name is written as the code page's bytes, since INF names are read through it; the
  // round trip makes sure the name survives that encoding before the load is judged.
  const AString infBytes = SystemCodePage().WideToAnsi(infName);
  ASSERT_EQ(SystemCodePage().AnsiToWide(infBytes), infName);

  // Characters from several scripts, so no single ANSI code page could hold them all; written as
  // UTF-8, the path must still come back exactly, with only its ASCII capitals lowered.
  const WString path =
      u"C:\\Daten\\\u30C7\u30FC\u30BF\\\u30C6\\\u6570\u636E\\\uB370\uC774\uD130\\"
      u"\u8CC7\u6599\\\u00DCbersicht.TXT";
  ScratchDir dir;
  dir.Write("uninstall_driver.ini",
            "[uninstall_driver_inf]\r\n1=" + infBytes + "\r\n"
            "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
            "[uninstall_delete_file_path]\r\n"
            "1=" + EncodeUtf8(path) + "\r\n"
            "2=C:\\Program Files\\LinkTool\r\n"
            "3=C:\\Bad\\\xFF.txt\r\n");
  // Reset before and after by hand, since this plain TEST has no fixture to do it.
  ResetProgramState();
  LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader());
  EXPECT_EQ(g_arrInfNames, (CStringArray{LowerAscii(infName)}));
  EXPECT_EQ(g_arrDeletePaths, (CStringArray{LowerAscii(path), u"c:\\program files\\linktool",
                                            u"c:\\bad\\\uFFFD.txt"}));
  EXPECT_EQ(g_arrDeletePathRefused, (std::vector<bool>{false, false, true}));
  ResetProgramState();
}

// Beside the executable, and nowhere else: a path without a folder (none at
// all when the system cannot tell) gives no configuration file, not one in
// the working folder.
TEST(ConfigFilePath, IsBesideTheExecutable) {
  // Built with the platform's separator so the same cases hold on each system. A bare name and an
  // empty string give no path at all; a program directly under the root keeps that root as its
  // folder.
  const WString s(1, PathSeparator());
  const std::pair<WString, std::optional<WString>> cases[] = {
      {u"root" + s + u"T\u00DCrv \u4E2D\u6587" + s + u"Torvane_Uninstall.exe",
       u"root" + s + u"T\u00DCrv \u4E2D\u6587" + s + u"uninstall_driver.ini"},
      {s + u"Torvane_Uninstall", s + u"uninstall_driver.ini"},
      {u"Torvane_Uninstall.exe", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& [executable, expected] : cases) {
    EXPECT_EQ(ConfigFilePath(executable), expected) << ::testing::PrintToString(executable);
  }
  // This process's own executable path must lead to the file in TestFolder().
  EXPECT_EQ(ConfigFilePath(SystemProcessControl().ExecutablePath()),
            TestFolder() + u"uninstall_driver.ini");
}

}  // namespace
