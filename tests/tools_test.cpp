// The stand-in pnputil, net and sc, started as child processes the way the
// program starts them, against a store and a journal in a scratch folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sys/codepage.h"
#include "sys/utf8.h"
#include "tests/support/environment.h"
#include "tests/support/probe.h"
#include "tests/support/scratch.h"
#include "tools/journal.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::system_clock;

const char* const kStoreVariable = "TORVANE_STANDIN_STORE";
const char* const kJournalVariable = "TORVANE_STANDIN_JOURNAL";

// One store row: published name, original INF name, provider, class, class GUID, driver version
// and signer, tab-separated and ending in a newline.
const std::string kOem3Line =
    "oem3.inf\tvqserial.inf\tVelquor\tPorts\t{4d36e978-e325-11ce-bfc1-08002be10318}\t"
    "03/14/2024 2.1.0.5\tVelquor Signing\n";
const std::string kOem12Line =
    "oem12.inf\tvqnet.inf\tVelquor Networks\tNet\t{4d36e972-e325-11ce-bfc1-08002be10318}\t"
    "11/02/2023 10.4.0.1\tMicrosoft Windows Hardware Compatibility Publisher\n";
const std::string kComment = "# two packages of the module\n";
// A comment line and a blank line sit between the rows, so the delete tests can check that both
// survive a rewrite of the store.
const std::string kSeededStore = kComment + kOem3Line + "\n" + kOem12Line;

// pnputil's output begins with this title and a blank line, even when the store holds no package.
const std::string kTitle = "Microsoft PnP Utility\r\n\r\n";
// Each row of kSeededStore becomes seven labelled lines, with labels padded to 20 characters,
// followed by a blank line. The store's comment and blank lines do not appear.
const std::string kSeededEnumeration =
    "Microsoft PnP Utility\r\n"
    "\r\n"
    "Published Name:     oem3.inf\r\n"
    "Original Name:      vqserial.inf\r\n"
    "Provider Name:      Velquor\r\n"
    "Class Name:         Ports\r\n"
    "Class GUID:         {4d36e978-e325-11ce-bfc1-08002be10318}\r\n"
    "Driver Version:     03/14/2024 2.1.0.5\r\n"
    "Signer Name:        Velquor Signing\r\n"
    "\r\n"
    "Published Name:     oem12.inf\r\n"
    "Original Name:      vqnet.inf\r\n"
    "Provider Name:      Velquor Networks\r\n"
    "Class Name:         Net\r\n"
    "Class GUID:         {4d36e972-e325-11ce-bfc1-08002be10318}\r\n"
    "Driver Version:     11/02/2023 10.4.0.1\r\n"
    "Signer Name:        Microsoft Windows Hardware Compatibility Publisher\r\n"
    "\r\n";
// Output of a delete whose name is not in the store; its exit status is derived from
// kNotInstalledCode.
const std::string kNotInstalled =
    kTitle + "Failed to delete driver package: The specified file is not an installed OEM INF.\r\n";
constexpr unsigned long kNotInstalledCode = 0xE000023C;
constexpr int kUsageStatus = 87;

struct ToolRun {
  int status;
  std::string output;
};

// Returns the file's bytes; a missing file reads as an empty string.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own store and journal file, named to the children
// through the environment.
class StandInTools : public ::testing::Test {
 protected:
  // The variables are set before each test and cleared after it, so each test's children find only
  // that test's files.
  void SetUp() override {
    SetEnvironmentVariableForChildren(kStoreVariable, scratch_.Wide("store.txt"));
    SetEnvironmentVariableForChildren(kJournalVariable, scratch_.Wide("journal.log"));
  }
  void TearDown() override {
    UnsetEnvironmentVariableForChildren(kStoreVariable);
    UnsetEnvironmentVariableForChildren(kJournalVariable);
  }

  // The arguments are decoded from UTF-8 and appended only when non-empty, so an empty use runs
  // the tool with no arguments at all.
  static ToolRun Run(const char* tool, const std::string& arguments) {
    ToolRun run;
    WString line = StandInProgram(tool);
    if (!arguments.empty()) line += u" " + DecodeUtf8(arguments);
    run.status = RunAndCapture(line, run.output);
    return run;
  }

  void SeedStore(const std::string& text) const { scratch_.Write("store.txt", text); }
  fs::path StorePath() const { return scratch_.path() / "store.txt"; }
  std::string StoreText() const { return ReadBytes(StorePath()); }
  fs::path JournalPath() const { return scratch_.path() / "journal.log"; }

  // Lets a test show that a store rewrite leaves no temporary file beside the store and the
  // journal.
  std::set<std::string> FilesInScratch() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_.path())) {
      names.insert(entry.path().filename().u8string());
    }
    return names;
  }

  ScratchDir scratch_;
};

TEST_F(StandInTools, EnumerationShowsEachPackageInTheToolsShape) {
  SeedStore(kSeededStore);
  const ToolRun run = Run("pnputil", "/enum-drivers");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kSeededEnumeration);
}

TEST_F(StandInTools, StoreWithoutPackagesEnumeratesAsTitleOnly) {
  struct Case {
    const char* name;
    bool write;
    std::string text;
  };
  // Three ways a store can hold no package: no file, an empty file, or only comments and
  // whitespace lines, including a CR LF line and an indented comment.
  const Case cases[] = {
      {"missing file", false, ""},
      {"empty file", true, ""},
      {"comments and blank lines", true, "# nothing yet\r\n\n   \n\t# indented\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    // The store is removed first, so the missing-file case really has no file and no case inherits
    // the previous one's store. The error code stops a missing file from throwing.
    fs::remove(StorePath(), ignored);
    if (c.write) SeedStore(c.text);
    const ToolRun run = Run("pnputil", "/enum-drivers");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, kTitle);
  }
}

TEST_F(StandInTools, DeleteRemovesOnlyThatPackageAndSaysWhatItDid) {
  const std::string ignoringForce =
      "Ignoring /force when used with /uninstall to delete driver package.\r\n";
  const std::string uninstalled = "Driver package uninstalled.\r\n";
  const std::string deleted = "Driver package deleted successfully.\r\n";
  struct Case {
    const char* arguments;
    std::string messages;  // after the title
    std::string storeAfter;
  };
  // The cases show that the order of /uninstall and /force does not matter, that option and name
  // case do not matter, and that '-' works like '/'. /force together with /uninstall adds a line
  // saying /force is ignored.
  const Case cases[] = {
      {"/delete-driver oem3.inf /uninstall /force", ignoringForce + uninstalled + deleted,
       kComment + "\n" + kOem12Line},
      {"/delete-driver oem12.inf /force /uninstall", ignoringForce + uninstalled + deleted,
       kComment + kOem3Line + "\n"},
      {"/delete-driver oem3.inf /uninstall", uninstalled + deleted, kComment + "\n" + kOem12Line},
      {"/delete-driver oem3.inf", deleted, kComment + "\n" + kOem12Line},
      {"-DELETE-DRIVER OEM12.INF -Uninstall", uninstalled + deleted, kComment + kOem3Line + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    SeedStore(kSeededStore);
    const ToolRun run = Run("pnputil", c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, kTitle + c.messages);
    EXPECT_EQ(StoreText(), c.storeAfter);
    // The store is rewritten through a temporary file that must not stay.
    EXPECT_EQ(FilesInScratch(), (std::set<std::string>{"store.txt", "journal.log"}));

    // Repeating the same delete must now fail, which shows the package left the store rather than
    // only being reported as deleted.
    const ToolRun again = Run("pnputil", c.arguments);
    EXPECT_EQ(again.status, ExitStatusFor(kNotInstalledCode)) << "a deleted package stays deleted";
    EXPECT_EQ(again.output, kNotInstalled);
  }
}

TEST_F(StandInTools, DeleteOfANameNotInTheStoreFailsAndKeepsTheStore) {
  // An original INF name or a name without ".inf" is not a published name.
  for (const char* name : {"oem4.inf", "vqserial.inf", "oem3", "oem3.inf.bak"}) {
    SCOPED_TRACE(name);
    SeedStore(kSeededStore);
    const ToolRun run = Run("pnputil", std::string("/delete-driver ") + name + " /uninstall /force");
    EXPECT_EQ(run.status, ExitStatusFor(kNotInstalledCode));
    EXPECT_EQ(run.output, kNotInstalled);
    EXPECT_EQ(StoreText(), kSeededStore);
  }
}

TEST_F(StandInTools, UsesItDoesNotKnowPrintUsageAndChangeNothing) {
  // Each use is rejected: no arguments, an extra filter, a missing slash, a misspelt option, a
  // missing name, a repeated or unknown option, two names, and a seeding call with too few values.
  const char* const uses[] = {
      "",
      "/enum-drivers /class Ports",
      "enum-drivers",
      "/enum-driver",
      "/delete-driver",
      "/delete-driver oem3.inf /uninstall /uninstall",
      "/delete-driver oem3.inf /reboot",
      "/delete-driver oem3.inf oem12.inf",
      "/standin-add oem5.inf too few",
  };
  for (const char* use : uses) {
    SCOPED_TRACE(use);
    SeedStore(kSeededStore);
    const ToolRun run = Run("pnputil", use);
    EXPECT_EQ(run.status, kUsageStatus);
    EXPECT_NE(run.output.find("Usage"), std::string::npos) << run.output;
    // A usage error must leave the seeded store unchanged, byte for byte.
    EXPECT_EQ(StoreText(), kSeededStore);
  }
}

TEST_F(StandInTools, StoreThatCannotBeReadIsReportedAndLeftAlone) {
  // Each of these second lines makes the store unreadable: too few fields, too many, a blank
  // before the name, or an empty name. The first line is valid, so the failures show that the
  // whole store is checked before anything is printed or changed.
  const char* const brokenSecondLines[] = {
      "oem12.inf\tvqnet.inf\tonly three\n",
      "oem12.inf\tvqnet.inf\tP\tC\t{g}\tv\ts\textra\n",
      " oem12.inf\tvqnet.inf\tP\tC\t{g}\tv\ts\n",
      "\tvqnet.inf\tP\tC\t{g}\tv\ts\n",
  };
  for (const char* second : brokenSecondLines) {
    const std::string broken = kOem3Line + second;
    SeedStore(broken);
    for (const char* use : {"/enum-drivers", "/delete-driver oem3.inf /uninstall /force"}) {
      SCOPED_TRACE(std::string(use) + " with " + second);
      const ToolRun run = Run("pnputil", use);
      EXPECT_EQ(run.status, 1);
      // The report names the store file and the number of the bad line.
      EXPECT_NE(run.output.find("store.txt: line 2:"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("Published Name:"), std::string::npos) << "no partial listing";
      EXPECT_EQ(StoreText(), broken);
    }
  }

  // Without the store variable the tool fails with status 1 and names the missing variable.
  UnsetEnvironmentVariableForChildren(kStoreVariable);
  const ToolRun run = Run("pnputil", "/enum-drivers");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find(kStoreVariable), std::string::npos) << run.output;
}

TEST_F(StandInTools, SeedingAppendsStoreLinesWithoutJournalling) {
  // /standin-add takes the seven fields in store order; quotes carry the blanks of multi-word
  // values.
  const ToolRun first =
      Run("pnputil",
          "/standin-add oem3.inf vqserial.inf Velquor Ports {4d36e978-e325-11ce-bfc1-08002be10318} "
          "\"03/14/2024 2.1.0.5\" \"Velquor Signing\"");
  EXPECT_EQ(first.status, 0) << first.output;
  const ToolRun second = Run(
      "pnputil",
      "/standin-add oem12.inf vqnet.inf \"Velquor Networks\" Net "
      "{4d36e972-e325-11ce-bfc1-08002be10318} \"11/02/2023 10.4.0.1\" "
      "\"Microsoft Windows Hardware Compatibility Publisher\"");
  EXPECT_EQ(second.status, 0) << second.output;
  // Seeded rows are appended with no comment or blank line between them, unlike kSeededStore.
  EXPECT_EQ(StoreText(), kOem3Line + kOem12Line);

  // Values that would spoil the store, and a second package of one name.
  const char* const refused[] = {
      "/standin-add OEM3.INF other.inf P C {g} v s",
      "/standin-add \"#oem5.inf\" other.inf P C {g} v s",
      "/standin-add \"\" other.inf P C {g} v s",
      "/standin-add oem5.inf \"a\tb\" P C {g} v s",
  };
  for (const char* use : refused) {
    SCOPED_TRACE(use);
    const ToolRun run = Run("pnputil", use);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(StoreText(), kOem3Line + kOem12Line);
  }

  const ToolRun listing = Run("pnputil", "/enum-drivers");
  EXPECT_EQ(listing.output, kSeededEnumeration);
  // The /enum-drivers call is journalled, but none of the seeding calls may be, refused ones
  // included.
  EXPECT_EQ(ReadBytes(JournalPath()).find("standin"), std::string::npos);
}

// The listing comes in the code page of a console tool, which the log decodes.
TEST_F(StandInTools, NonAsciiValuesArriveInTheConsoleCodePage) {
  // The provider name is stored as UTF-8 and compared after the output is converted from the
  // console code page.
  const WString provider = u"Velquor \u00c9lectronique";
  SeedStore("oem3.inf\tvqserial.inf\t" + EncodeUtf8(provider) + "\tPorts\t{g}\tv\ts\n");
  const ToolRun run = Run("pnputil", "/enum-drivers");
  EXPECT_EQ(run.status, 0);
  const WString shown = SystemCodePage().ConsoleOutputToWide(run.output);
  // A console code page without that letter shows it as a plain E or a question mark; the test is
  // skipped in that case rather than failed.
  if (shown.find(u"Velquor Electronique") != WString::npos ||
      shown.find(u"Velquor ?lectronique") != WString::npos) {
    GTEST_SKIP() << "the console code page cannot express the provider's name";
  }
  EXPECT_NE(shown.find(u"\r\nProvider Name:      " + provider + u"\r\n"), WString::npos)
      << run.output;
}

TEST_F(StandInTools, ServiceToolsKnowNoService) {
  const std::string invalidName = "The service name is invalid.\r\n";
  const std::string doesNotExist =
      "[SC] OpenService FAILED 1060:\r\n"
      "The specified service does not exist as an installed service.\r\n";
  struct Case {
    const char* tool;
    const char* arguments;
    int status;
    std::string output;  // empty: a usage text
  };
  const Case cases[] = {
      {"net", "stop \"Velquor Link Update Service\"", 2, invalidName},
      {"net", "START VqAgent", 2, invalidName},
      {"sc", "delete \"Velquor Link Update Service\"", ExitStatusFor(1060), doesNotExist},
      {"sc", "stop VqAgent", ExitStatusFor(1060), doesNotExist},
      {"net", "", 1, ""},
      {"net", "stop", 1, ""},
      {"net", "pause VqAgent", 1, ""},
      {"sc", "delete", 1, ""},
      {"sc", "create VqAgent binPath= x.exe", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    const ToolRun run = Run(c.tool, c.arguments);
    EXPECT_EQ(run.status, c.status);
    // An empty expected output marks a usage case, which is checked only for the word Usage.
    if (c.output.empty()) {
      EXPECT_NE(run.output.find("Usage"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.output, c.output);
    }
  }
}

// Milliseconds since 1970 of "YYYY-MM-DDThh:mm:ss.mmmZ"; -1 when the text has
// another shape.
long long ParseJournalTime(const std::string& text) {
  // The length check and the separator positions make every field full width, since %4d and %2d
  // also accept fewer digits. The trailing %c must be Z.
  int year, month, day, hour, minute, second, millis;
  char tail = 0;
  if (text.size() != 24 ||
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year, &month, &day, &hour,
                  &minute, &second, &millis, &tail) != 8 ||
      tail != 'Z' || text[4] != '-' || text[10] != 'T' || text[19] != '.') {
    return -1;
  }
  // Days from the civil date (proleptic Gregorian calendar).
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  // Day of the March-based year: month 3 gives (153*0+2)/5 = 0, and month 1 gives (153*10+2)/5 =
  // 306.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const long long days = era * 146097LL + dayOfEra - 719468;
  // Adds the time of day in milliseconds; the long long factors keep the products from overflowing
  // int.
  return ((days * 24 + hour) * 60 + minute) * 60000LL + second * 1000LL + millis;
}

long long NowMilliseconds() {
  return std::chrono::duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST_F(StandInTools, JournalHoldsEveryCallInOrderWithItsTime) {
  SeedStore(kSeededStore);
  const long long before = NowMilliseconds();
  // A mix of all three tools in a fixed order. The list includes a seeding call that must stay out
  // of the journal and two failing calls that must still appear.
  const std::vector<std::pair<const char*, std::string>> calls = {
      {"pnputil", "/enum-drivers"},
      {"net", "stop \"Velquor Link Update Service\""},
      {"sc", "delete \"Velquor Link Update Service\""},
      {"pnputil", "/delete-driver oem3.inf /uninstall /force"},
      {"pnputil", "/standin-add oem5.inf a.inf P C {g} v s"},  // seeding: not journalled
      {"net", "stop \"\""},
      {"pnputil", "/delete-driver oem4.inf"},
  };
  for (const auto& call : calls) Run(call.first, call.second);
  const long long after = NowMilliseconds();

  const std::vector<std::string> expected = {
      "pnputil /enum-drivers",
      "net stop \"Velquor Link Update Service\"",
      "sc delete \"Velquor Link Update Service\"",
      "pnputil /delete-driver oem3.inf /uninstall /force",
      "net stop \"\"",
      "pnputil /delete-driver oem4.inf",
  };
  const std::string journal = ReadBytes(JournalPath());
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), '\n');
  std::vector<std::string> calledAs;
  // Each timestamp must lie between the clock readings taken around the calls and must not be
  // earlier than the line before it.
  long long previous = before;
  size_t start = 0;
  while (start < journal.size()) {
    const size_t end = journal.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = journal.substr(start, end - start);
    start = end + 1;
    SCOPED_TRACE(line);
    // Each line is a 24-character timestamp, a blank at index 24, and the call text from index 25.
    ASSERT_GT(line.size(), 25u);
    EXPECT_EQ(line[24], ' ');
    const long long at = ParseJournalTime(line.substr(0, 24));
    ASSERT_NE(at, -1) << "timestamp shape";
    EXPECT_GE(at, previous) << "calls are journalled in the order they ran";
    EXPECT_LE(at, after);
    previous = at;
    calledAs.push_back(line.substr(25));
  }
  EXPECT_EQ(calledAs, expected);
}

// With the journal variable unset, both a failing call and a successful one still run, and no
// journal file is created.
TEST_F(StandInTools, NothingIsJournalledWithoutTheVariable) {
  UnsetEnvironmentVariableForChildren(kJournalVariable);
  SeedStore(kSeededStore);
  EXPECT_EQ(Run("net", "stop VqAgent").status, 2);
  EXPECT_EQ(Run("pnputil", "/delete-driver oem3.inf").status, 0);
  EXPECT_FALSE(fs::exists(JournalPath()));
}

// Turns a count of milliseconds since the epoch into the time point that JournalLine formats.
system_clock::time_point At(long long millisecondsSinceEpoch) {
  return system_clock::time_point(milliseconds(millisecondsSinceEpoch));
}

TEST(JournalLine, TimeIsUtcWithMilliseconds) {
  struct Case {
    long long millis;
    const char* shown;
  };
  // Covers the epoch, milliseconds with leading zeros, a leap day and a century year. Each shown
  // text is also parsed back, so the formatter and ParseJournalTime are checked against each
  // other.
  const Case cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {5, "1970-01-01T00:00:00.005Z"},
      {1797363601123, "2026-12-15T19:40:01.123Z"},
      {1709251199999, "2024-02-29T23:59:59.999Z"},
      {4107542400040, "2100-03-01T00:00:00.040Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JournalLine("sc", {"delete", "VqAgent"}, At(c.millis)),
              std::string(c.shown) + " sc delete VqAgent\n");
    EXPECT_EQ(ParseJournalTime(c.shown), c.millis) << "the test's own parser agrees";
  }
}

TEST(JournalLine, QuotesExactlyTheArgumentsThatNeedIt) {
  struct Case {
    std::vector<std::string> arguments;
    const char* shown;
  };
  // In these cases only the empty argument and those with a blank or tab are quoted; embedded
  // quotes and non-ASCII bytes pass through unchanged.
  const Case cases[] = {
      {{}, "net"},
      {{"stop", "Velquor Link Update Service"}, "net stop \"Velquor Link Update Service\""},
      {{"stop", ""}, "net stop \"\""},
      {{"a\tb", "c"}, "net \"a\tb\" c"},
      {{"/x:\"q\"", "\xc3\xa9"}, "net /x:\"q\" \xc3\xa9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JournalLine("net", c.arguments, At(0)),
              std::string("1970-01-01T00:00:00.000Z ") + c.shown + "\n");
  }
}

}  // namespace
