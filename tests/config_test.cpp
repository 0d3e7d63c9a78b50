// The configuration file: where it is looked for, and what LoadUninstallIni
// makes of it.
#include <gtest/gtest.h>

#include <map>

#include "plan/state.h"
#include "plan/config.h"
#include "tests/support/probe.h"
#include "tests/support/scratch.h"

namespace {

const WString kInfSection = u"uninstall_driver_inf";
const WString kSwitchSection = u"after_uninstall_delete_file";
const WString kPathSection = u"uninstall_delete_file_path";
const WString kFile = u"cfg/uninstall_driver.ini";

WString Key(int n) { return WidenAscii(std::to_string(n).c_str()); }

// Answers like the system reader would for one file (values as delivered,
// at most bufferSize - 1 units); nothing for any other path.
class FakeProfile : public ProfileReader {
 public:
  void Set(const WString& section, const WString& key, const WString& value) {
    strings_[{section, key}] = value;
  }
  void SetInt(const WString& section, const WString& key, int32_t value) {
    ints_[{section, key}] = value;
  }

  WString GetString(const WString& section, const WString& key, size_t bufferSize,
                    const WString& path) override {
    const auto it = strings_.find({section, key});
    if (path != kFile || it == strings_.end() || bufferSize == 0) return WString();
    return it->second.substr(0, bufferSize - 1);
  }
  int32_t GetInt(const WString& section, const WString& key, int32_t defaultValue,
                 const WString& path) override {
    const auto it = ints_.find({section, key});
    return path != kFile || it == ints_.end() ? defaultValue : it->second;
  }

 private:
  std::map<std::pair<WString, WString>, WString> strings_;
  std::map<std::pair<WString, WString>, int32_t> ints_;
};

class LoadUninstallIniTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }
  void Load() { LoadUninstallIni(kFile, profile, SystemCodePage()); }

  FakeProfile profile;
};

struct Entry {
  WString section;
  int key;
  WString value;
};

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

TEST_P(LoadUninstallIniTable, FillsTheProgramState) {
  const LoadCase& c = GetParam();
  for (const Entry& e : c.entries) profile.Set(e.section, Key(e.key), e.value);
  if (c.isDelete) profile.SetInt(kSwitchSection, u"IsDelete", *c.isDelete);
  Load();
  EXPECT_EQ(g_arrInfNames, c.infNames);
  EXPECT_EQ(g_nIsDelete, c.expectedIsDelete);
  EXPECT_EQ(g_arrDeletePaths, c.paths);
}

const std::vector<Entry> kTwoPaths = {{kPathSection, 1, u"C:\\A"}, {kPathSection, 2, u"D:\\B.TXT"}};

std::vector<Entry> With(std::vector<Entry> entries, const std::vector<Entry>& more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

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

// The reader delivers the bytes of a file without byte-order mark through the
// ANSI code page; the loader takes them back to bytes and reads them as UTF-8.
// INF names are used as delivered.
TEST_F(LoadUninstallIniTest, PathsAreReencodedThroughTheCodePage) {
  for (unsigned codePage : {1252u, 65001u}) {
    SCOPED_TRACE(codePage);
    ResetProgramState();
    const auto ansi = OpenCodePage(codePage);
    FakeProfile file;
    file.Set(kInfSection, u"1", ansi->AnsiToWide("\xC3\x9C.INF"));
    file.SetInt(kSwitchSection, u"IsDelete", 1);
    file.Set(kPathSection, u"1", ansi->AnsiToWide("C:\\Daten\\\xC3\x9C" "bersicht.txt"));
    file.Set(kPathSection, u"2", ansi->AnsiToWide("C:\\Bad\\\xFF.TXT"));
    LoadUninstallIni(kFile, file, *ansi);
    EXPECT_EQ(g_arrInfNames, (CStringArray{ansi->AnsiToWide("\xC3\x9C.inf")}));
    EXPECT_EQ(g_arrDeletePaths,
              (CStringArray{u"c:\\daten\\\u00DCbersicht.txt", u"c:\\bad\\\uFFFD.txt"}));
  }
}

// A UTF-16 file delivers true characters, which the re-encoding damages.
TEST_F(LoadUninstallIniTest, NonAsciiPathsOfAUtf16FileAreDamaged) {
  const auto cp1252 = OpenCodePage(1252);
  profile.SetInt(kSwitchSection, u"IsDelete", 1);
  profile.Set(kPathSection, u"1", u"C:\\\u00DC");
  LoadUninstallIni(kFile, profile, *cp1252);
  EXPECT_EQ(g_arrDeletePaths, (CStringArray{u"c:\\\uFFFD"}));
}

// Real files through the system's reader and code page.
TEST_F(LoadUninstallIniTest, ReadsARealFile) {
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
  LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader(), SystemCodePage());
  EXPECT_EQ(g_arrInfNames, (CStringArray{u"vqlink.inf", u"vqmodem.inf", u"vqserial.inf"}));
  EXPECT_EQ(g_nIsDelete, 1);
  EXPECT_EQ(g_arrDeletePaths,
            (CStringArray{u"c:\\program files\\linktool", u"c:\\programdata\\linktool\\setup.log",
                          u"c:\\daten\\\u00DCbersicht.txt", u"d:\\single quoted",
                          u"c:\\bad\\\uFFFD.txt"}));
}

TEST_F(LoadUninstallIniTest, FolderAtThePathGivesNothing) {
  ScratchDir dir;
  dir.Write("uninstall_driver.ini/x", "");
  LoadUninstallIni(dir.Wide("uninstall_driver.ini"), SystemProfileReader(), SystemCodePage());
  EXPECT_TRUE(g_arrInfNames.empty());
  EXPECT_EQ(g_nIsDelete, 0);
  EXPECT_TRUE(g_arrDeletePaths.empty());
}

class FixedProcess : public ProcessControl {
 public:
  explicit FixedProcess(WString path) : path_(std::move(path)) {}
  WString ExecutablePath() override { return path_; }
  void Pause(unsigned) override {}
  void Exit(int) override {}

 private:
  WString path_;
};

TEST(ConfigFilePath, IsBesideTheExecutable) {
  const WString s(1, PathSeparator());
  const std::pair<WString, WString> cases[] = {
      {u"root" + s + u"T\u00DCrv \u4E2D\u6587" + s + u"Torvane_Uninstall.exe",
       u"root" + s + u"T\u00DCrv \u4E2D\u6587" + s + u"uninstall_driver.ini"},
      {s + u"Torvane_Uninstall", s + u"uninstall_driver.ini"},
      {u"Torvane_Uninstall.exe", u"uninstall_driver.ini"},
  };
  for (const auto& [executable, expected] : cases) {
    FixedProcess process(executable);
    EXPECT_EQ(ConfigFilePath(process), expected);
  }
  EXPECT_EQ(ConfigFilePath(SystemProcessControl()), TestFolder() + u"uninstall_driver.ini");
}

}  // namespace
