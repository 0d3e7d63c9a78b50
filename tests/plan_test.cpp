#include <gtest/gtest.h>

#include <algorithm>

#include "plan/state.h"
#include "plan/plan.h"
#include "plan/profile.h"
#include "sys/filesystem.h"
#include "sys/process.h"
#include "tests/support/fake_filesystem.h"
#include "tests/support/fakes.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

namespace {

WString Delete(const char* published) {
  return u"pnputil /delete-driver " + WidenAscii(published) + u" /uninstall /force";
}

// Plans against a fixture's enumeration output, with the configuration file
// (when given) beside a stand-in executable in a scratch folder.
class PlanTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }

  void Plan(const std::string& enumeration, const char* config = nullptr,
            const CodePage& codePage = SystemCodePage()) {
    if (config != nullptr) scratch_.Write("uninstall_driver.ini", config);
    runner_.outputs[u"pnputil /enum-drivers"] = enumeration;
    Run(codePage);
  }

  void Run(const CodePage& codePage = SystemCodePage()) {
    FakeProcess process(journal_, scratch_.Wide("Torvane_Uninstall.exe"));
    const Platform platform{runner_, codePage, SystemFileSystem(), SystemProfileReader(), process};
    BuildUninstallPlan(window_, platform);
    ASSERT_TRUE(window_.WaitForTimer());
  }

  CallJournal journal_;
  FakeRunner runner_{journal_};
  FakeWindow window_{journal_};
  ScratchDir scratch_;
};

struct PlanCase {
  const char* fixture;
  const char* config;  // nullptr: no configuration file
  CStringArray commands;
};

// The commands that one plan of `listing` queues, with `config` beside the
// program (none when null). Each plan gets a window of its own: its timer
// thread must have armed it before the next plan, and before it goes away.
CStringArray QueuedCommands(const std::string& listing, const char* config = nullptr) {
  ResetProgramState();
  ScratchDir scratch;
  CallJournal journal;
  FakeRunner runner(journal);
  FakeWindow window(journal);
  FakeProcess process(journal, scratch.Wide("Torvane_Uninstall.exe"));
  if (config != nullptr) scratch.Write("uninstall_driver.ini", config);
  runner.outputs[u"pnputil /enum-drivers"] = listing;
  const Platform platform{runner, SystemCodePage(), SystemFileSystem(), SystemProfileReader(),
                          process};
  BuildUninstallPlan(window, platform);
  EXPECT_TRUE(window.WaitForTimer());
  return g_arrCommands;
}

TEST_F(PlanTest, QueuesOneCommandPerMatchingRecordGroupedByName) {
  const char* kNames =
      "[uninstall_driver_inf]\r\n1=VQLINK.INF\r\n2=vqserial.inf\r\n3=vqlink.inf\r\n";
  const char* kNoNames = "[uninstall_driver_inf]\r\n[after_uninstall_delete_file]\r\nIsDelete=0\r\n";
  const PlanCase cases[] = {
      // Built-in names in their order; xvqlink.inf (oem41) and vqlinkext.inf
      // (oem30) are other names.
      {"english_win11.txt", nullptr,
       {Delete("oem3.inf"), Delete("oem15.inf"), Delete("oem16.inf"), Delete("oem7.inf")}},
      {"english_win10.txt", nullptr, {Delete("oem9.inf"), Delete("oem5.inf")}},
      {"german_cp1252.txt", nullptr, {Delete("oem11.inf"), Delete("oem8.inf")}},
      {"chinese_cp936.txt", nullptr, {Delete("oem4.inf")}},
      // One record holding two INF names gives two commands ("vqlink.inf tools"
      // holds the name whole).
      {"two_names.txt", nullptr, {Delete("oem12.inf"), Delete("oem13.inf"), Delete("oem12.inf")}},
      // Records without a published name of exactly "oem", digits and ".inf"
      // queue nothing ("oem 8.inf", "oem7 & del C:\x.inf", ...).
      {"odd_records.txt", nullptr, {Delete("oem14.inf")}},
      {"empty.txt", nullptr, {}},
      {"title_only.txt", nullptr, {}},
      // Configured names: lower-cased, in key order, a name given twice twice.
      {"english_win11.txt", kNames, {Delete("oem7.inf"), Delete("oem3.inf"), Delete("oem7.inf")}},
      // A configuration without names deletes nothing.
      {"english_win11.txt", kNoNames, {}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.config ? " with configuration" : ""));
    EXPECT_EQ(QueuedCommands(ReadFixture(std::string("enum/") + c.fixture), c.config), c.commands);
  }
}

TEST_F(PlanTest, RecordsAreTheBlocksOfTheOutputWithTheirLinesRunTogether) {
  Plan(ReadFixture("enum/english_win10.txt"));
  ASSERT_EQ(g_arrDriverRecords.size(), 3u);
  EXPECT_EQ(g_arrDriverRecords[0], u"Microsoft PnP Utility");
  EXPECT_EQ(g_arrDriverRecords[1].substr(0, 60),
            u"Published Name:     oem5.inf Original Name:      vqdiag.inf ");
}

TEST_F(PlanTest, DoubleByteLabelsInTheirOwnCodePage) {
  const auto cp936 = OpenCodePage(936);
  Plan(ReadFixture("enum/chinese_cp936.txt"), nullptr, *cp936);
  EXPECT_EQ(g_arrCommands, CStringArray{Delete("oem4.inf")});
  ASSERT_EQ(g_arrDriverRecords.size(), 3u);
  EXPECT_EQ(g_arrDriverRecords[1].substr(0, 5), u"\u53D1\u5E03\u540D\u79F0:");
}

TEST_F(PlanTest, EnumerationThatCannotStartStillArmsTheTimer) {
  Run();
  EXPECT_TRUE(g_arrDriverRecords.empty());
  EXPECT_TRUE(g_arrCommands.empty());
  EXPECT_EQ(journal_.calls, (std::vector<std::string>{"capture pnputil /enum-drivers",
                                                      "set-timer 1 40"}));
}

// Without the program's own folder there is no configuration to go by, and a
// plan made all the same lists nothing and queues nothing, not even the
// built-in names; the timer is still armed.
TEST_F(PlanTest, WithoutItsOwnFolderNothingIsListedOrQueued) {
  scratch_.Write("uninstall_driver.ini", "[uninstall_driver_inf]\r\n1=vqlink.inf\r\n");
  runner_.outputs[u"pnputil /enum-drivers"] = ReadFixture("enum/english_win11.txt");
  FakeProcess process(journal_, WString());
  const Platform platform{runner_, SystemCodePage(), SystemFileSystem(), SystemProfileReader(),
                          process};
  BuildUninstallPlan(window_, platform);
  ASSERT_TRUE(window_.WaitForTimer());
  EXPECT_EQ(journal_.calls, std::vector<std::string>{"set-timer 1 40"});
  EXPECT_TRUE(g_arrCommands.empty());
  EXPECT_TRUE(g_arrInfNames.empty());
}

TEST_F(PlanTest, TimerIsArmedFromAnotherThreadAfterTheQueueIsComplete) {
  Plan(ReadFixture("enum/english_win11.txt"));
  EXPECT_NE(window_.timerThread, std::this_thread::get_id());
  EXPECT_EQ(journal_.calls.back(), "set-timer 1 40");
  EXPECT_EQ(g_arrCommands.size(), 4u);
}

// Configured paths are lower-cased only where the file system ignores the
// case of names; INF names always are. The fake answers the question and
// holds nothing but the configuration file.
TEST_F(PlanTest, PathCaseFollowsTheFileSystem) {
  scratch_.Write("uninstall_driver.ini",
                 "[uninstall_driver_inf]\r\n1=VQLink.INF\r\n"
                 "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
                 "[uninstall_delete_file_path]\r\n1=/Data/Logs\r\n2=C:\\Temp\\Old.TXT\r\n");
  struct Case {
    bool ignoresNameCase;
    CStringArray paths;
  };
  const Case cases[] = {
      {true, {u"/data/logs", u"c:\\temp\\old.txt"}},
      {false, {u"/Data/Logs", u"C:\\Temp\\Old.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ignoresNameCase ? "names ignore case" : "names keep case");
    ResetProgramState();
    FakeFileSystem fileSystem(c.ignoresNameCase);
    fileSystem.AddFile(NarrowAscii(scratch_.Wide("uninstall_driver.ini")));
    FakeProcess process(journal_, scratch_.Wide("Torvane_Uninstall.exe"));
    FakeWindow window(journal_);
    runner_.outputs[u"pnputil /enum-drivers"] = ReadFixture("enum/english_win11.txt");
    const Platform platform{runner_, SystemCodePage(), fileSystem, SystemProfileReader(), process};
    BuildUninstallPlan(window, platform);
    ASSERT_TRUE(window.WaitForTimer());
    EXPECT_EQ(g_arrInfNames, CStringArray{u"vqlink.inf"});
    EXPECT_EQ(g_arrDeletePaths, c.paths);
    EXPECT_EQ(g_arrCommands, (CStringArray{Delete("oem7.inf")}));
  }
}

// Listings whose blocks run together: one record then holds several
// packages, matches every name they hold, and must delete none of them.
TEST_F(PlanTest, RecordsThatRunTogetherQueueNothing) {
  const std::string crlf = ReadFixture("enum/english_win11.txt");
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = crlf;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  // The empty line between the blocks of oem7.inf and oem3.inf left out.
  std::string missingEmptyLine = crlf;
  const size_t oem3 = missingEmptyLine.find("Published Name:     oem3.inf");
  ASSERT_NE(oem3, std::string::npos);
  missingEmptyLine.erase(oem3 - 2, 2);

  struct Case {
    const char* what;
    std::string listing;
    CStringArray commands;
  };
  const Case cases[] = {
      {"LF line ends", replaced("\r\n", "\n"), {}},
      {"CR line ends", replaced("\r\n", "\r"), {}},
      {"missing empty line", missingEmptyLine, {Delete("oem15.inf"), Delete("oem16.inf")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QueuedCommands(c.listing), c.commands);
  }
}

// A name selects a record only where it stands whole, with the boundaries
// of the published name, in the shapes that real listings take.
TEST(HoldsInfName, OnlyTheWholeName) {
  struct Case {
    WString record;
    const char16_t* name;
    bool holds;
  };
  const Case cases[] = {
      // Real shapes: the next label follows directly, after a blank, after an
      // LF that stayed; labels in other scripts; a value on the label's next
      // line; the record's end; the name as a word of another value.
      {u"Published Name:     oem7.infOriginal Name:      vqlink.infProvider Name: V", u"vqlink.inf", true},
      {u"Published Name:     oem5.inf Original Name:      vqlink.inf Provider Name: V ", u"vqlink.inf", true},
      {u"Published Name: oem7.inf\nOriginal Name: vqlink.inf\nProvider Name: V", u"vqlink.inf", true},
      {u"Originalname:      vqlink.infAnbietername:      Velquor", u"vqlink.inf", true},
      {u"Nombre original:    vqlink.infNombre del proveedor: Velquor", u"vqlink.inf", true},
      {u"\uC6D0\uBCF8 \uC774\uB984:  vqlink.inf\uACF5\uAE09\uC790 \uC774\uB984: Velquor", u"vqlink.inf", true},
      {u"\u539F\u59CB\u540D\u79F0:vqlink.inf", u"vqlink.inf", true},
      {u"\u0418\u043C\u044F\u0020INF:            vqlink.inf", u"vqlink.inf", true},
      {u"vqlink.inf", u"vqlink.inf", true},
      {u"Provider Name:      vqlink.inf tools", u"vqlink.inf", true},
      {u"Original Name: xvqlink.inf Signer Name: vqlink.inf", u"vqlink.inf", true},
      {u"Published Name:     oem7.infOriginal Name: vqlink.inf", u"oem7.inf", true},
      // Part of a longer name, before or after.
      {u"Original Name:      xvqlink.infProvider Name: V", u"vqlink.inf", false},
      {u"Original Name:      old_vqlink.inf", u"vqlink.inf", false},
      {u"Original Name:      old-vqlink.inf", u"vqlink.inf", false},
      {u"Original Name:      1vqlink.inf", u"vqlink.inf", false},
      {u"Original Name:      vqlink.inf.bak", u"vqlink.inf", false},
      {u"Original Name:      vqlink.infx", u"vqlink.inf", false},
      {u"Original Name:      vqlink.inf7", u"vqlink.inf", false},
      {u"Original Name:      vqlink.inf_old", u"vqlink.inf", false},
      {u"Original Name:      vqlinkext.inf", u"vqlink.inf", false},
      {u"Signer Name:        C:\\Windows\\INF\\vqlink.inf", u"vqlink.inf", false},
      {u"Published Name:     oem17.inf", u"oem7.inf", false},
      // Case-sensitive, as the record is.
      {u"Original Name:      VQLINK.INF", u"vqlink.inf", false},
      // No stem: no name at all.
      {u"Original Name:      .inf", u".inf", false},
      {u"Original Name:      vqlink.inf", u".inf", false},
      {u"Original Name:      vqlink.inf", u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsInfName(c.record, c.name), c.holds)
        << ::testing::PrintToString(c.record) << " " << ::testing::PrintToString(WString(c.name));
  }
}

// Every package of the real listings kept as fixtures is selected by the
// name it was installed from, as the listing's second line gives it.
TEST(HoldsInfName, EveryRealRecordsOriginalNameSelectsItsPackage) {
  size_t checked = 0;
  for (const char* fixture : {"english_win10.txt", "english_win11.txt", "german_cp1252.txt",
                              "chinese_cp936.txt", "two_names.txt", "odd_records.txt"}) {
    const std::string listing = ReadFixture(std::string("enum/") + fixture);
    for (size_t begin = listing.find("\r\n\r\n"); begin != std::string::npos;) {
      begin += 4;
      const size_t end = listing.find("\r\n\r\n", begin);
      const std::string block = listing.substr(begin, end - begin);
      begin = end;
      // The value of a line: what follows its last run of blanks.
      const auto value = [&](size_t line) {
        size_t at = 0;
        for (size_t n = 0; n < line && at != std::string::npos; ++n) {
          at = block.find("\r\n", at);
          if (at != std::string::npos) at += 2;
        }
        if (at == std::string::npos) return std::string();
        std::string text = block.substr(at, block.find("\r\n", at) - at);
        text.erase(text.find_last_not_of(' ') + 1);  // the blank some listings end lines with
        return text.substr(text.find_last_of(' ') + 1);
      };
      const std::string published = value(0);
      const std::string original = value(1);
      if (PublishedNumber(WidenAscii(published.c_str())).empty()) continue;  // deletes nothing
      SCOPED_TRACE(std::string(fixture) + ": " + published + " from " + original);
      const std::string config = "[uninstall_driver_inf]\r\n1=" + original + "\r\n";
      const CStringArray commands = QueuedCommands(listing, config.c_str());
      EXPECT_NE(std::find(commands.begin(), commands.end(), Delete(published.c_str())),
                commands.end());
      ++checked;
    }
  }
  EXPECT_EQ(checked, 18u);
}

TEST(PublishedNumber, OnlyOemDigitsAndInfAsTheRecordsOneName) {
  struct Case {
    WString record;
    WString number;
  };
  const Case cases[] = {
      // The shapes of real listings: the next line follows directly, after a
      // blank, after an LF that stayed, in another script; the record's end.
      {u"Published Name:     oem12.infOriginal Name: vqlink.inf", u"12"},
      {u"Published Name:     oem5.inf Original Name:      vqdiag.inf ", u"5"},
      {u"Published Name: oem7.inf\nOriginal Name: vqlink.inf", u"7"},
      {u"Ver\u00F6ffentlichter Name:     oem72.infOriginalname:      acpivpc.inf", u"72"},
      {u"\u53D1\u5E03\u540D\u79F0:            oem4.inf\u539F\u59CB\u540D\u79F0: vqmodem.inf", u"4"},
      {u"Published Name:oem3.inf", u"3"},
      {u"oem30.inf", u"30"},
      // Not exactly "oem", digits, ".inf" and the value's end.
      {u"Published Name: oem12AB.inf", u""},
      {u"Published Name: ooem5.inf", u""},
      {u"Published Name: xoem5.inf", u""},
      {u"Published Name: 1oem5.inf", u""},
      {u"Published Name: oem.inf", u""},
      {u"Published Name: oem .inf", u""},
      {u"Published Name: oem 8.inf", u""},
      {u"Published Name: pkg7.inf", u""},
      {u"Published Name: OEM5.inf", u""},
      {u"Published Name: oem5.INF", u""},
      {u"Published Name: oem1.2.inf", u""},
      {u"Published Name: oem1.inf.bak", u""},
      {u"Published Name: oem1.inf&del", u""},
      {u"Published Name: oem1.infx", u""},
      {u"Published Name: oem1.inf7", u""},
      {u"Published Name: oem5.../../x", u""},
      {u"Published Name: oem7 & x.inf", u""},
      {u"Published Name: oem7;x.inf", u""},
      {u"Published Name: oem\"7\".inf", u""},
      {u"Published Name: oem7\\..\\x.inf", u""},
      {u"Published Name: oem7\u00E9.inf", u""},
      {u"Published Name: oem\uFF17.inf", u""},  // a full-width digit
      {u"Published Name", u""},
      {u"", u""},
      // A second name of that shape anywhere in the record, in any case.
      {u"Published Name: oem3.infOriginal Name: vqserial.infPublished Name: oem7.inf", u""},
      {u"Published Name: oem3.infOriginal Name: vqserial.infProvider Name: xoem9.inf tools", u""},
      {u"Published Name: oem3.infOriginal Name: vqserial.infProvider Name: OEM9.INF", u""},
      {u"Published Name: oem3.infOriginal Name: oem3.inf", u""},
      // Only "oem" and digits before ".inf" count as a second name.
      {u"Published Name: oem3.infOriginal Name: oemsetup.inf", u"3"},
      {u"Published Name: oem3.infOriginal Name: vqoem.inf", u"3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PublishedNumber(c.record), c.number) << ::testing::PrintToString(c.record);
  }
}

}  // namespace
