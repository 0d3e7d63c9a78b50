// Whole runs of the real executable against a sandboxed stand-in driver
// store, on both targets (the Windows one under Wine).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/environment.h"
#include "tests/support/fixtures.h"
#include "tests/support/probe.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;

const char* const kServices[] = {
    "net stop \"Velquor Link Update Service\"", "sc delete \"Velquor Link Update Service\"",
    "net stop \"Velquor Link Agent Service\"",  "sc delete \"Velquor Link Agent Service\"",
    "net stop \"Velquor Link Setup Service\"",  "sc delete \"Velquor Link Setup Service\"",
};

std::string Delete(const std::string& published) {
  return "pnputil /delete-driver " + published + " /uninstall /force";
}

// The calls a run makes: the enumeration, then per step the six service
// commands and the step's delete command, then the last step's services.
std::vector<std::string> ExpectedCalls(const std::vector<std::string>& deletes) {
  std::vector<std::string> calls{"pnputil /enum-drivers"};
  for (size_t step = 0; step <= deletes.size(); ++step) {
    calls.insert(calls.end(), std::begin(kServices), std::end(kServices));
    if (step < deletes.size()) calls.push_back(Delete(deletes[step]));
  }
  return calls;
}

// What a silent run printed, less what the service tools print themselves:
// under Wine a detached console child writes to the output it inherits.
std::string WithoutServiceToolMessages(const std::string& output) {
  static const char* const kToolLines[] = {
      "The service name is invalid.", "[SC] OpenService FAILED 1060:",
      "The specified service does not exist as an installed service."};
  std::string rest;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    end = end == std::string::npos ? output.size() : end + 1;
    std::string line = output.substr(at, end - at);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    bool tool = line.empty();
    for (const char* known : kToolLines) tool = tool || line == known;
    if (!tool) rest += output.substr(at, end - at);
    at = end;
  }
  return rest;
}

std::string WidePathToConfig(const WString& path) {
  std::string s;
  for (char16_t c : path) s.push_back(static_cast<char>(c));  // ASCII scratch paths
  return s;
}

// Under Wine a process start fails now and then (CreateProcessW answers
// ERROR_INTERNAL_ERROR, about once in a few thousand starts on a busy
// machine). The program takes it like any start that fails, but the journal
// of such a run lacks a call. There a run that misses gets one more try, in
// a fresh sandbox; on Linux every run counts.
template <typename Scenario>
void RunWithOneRetryWhereStartsMayFail(Scenario scenario) {
  if (ProcessStartsMayFail()) {
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter quiet(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      scenario();
    }
    if (failures.size() == 0) return;
  }
  scenario();
}

TEST(WholeRun, SilentRunDeletesPackagesStopsServicesAndRemovesPaths) {
  RunWithOneRetryWhereStartsMayFail([] {
    Sandbox box;
    box.AddPackage("oem3.inf", "vqserial.inf");
    box.AddPackage("oem7.inf", "vqlink.inf");
    box.AddPackage("oem9.inf", "otherdevice.inf");
    box.AddPackage("oem12.inf", "xvqlink.inf");
    box.dir().Write("data/linktool/bin/agent.dll", "x");
    box.dir().Write("data/linktool/readme.txt", "x");
    box.dir().Write("data/setup.log", "x");
    box.dir().Write("data/keep/settings.txt", "keep me");
    box.WriteConfig(
        "[uninstall_driver_inf]\r\n1=VQLINK.inf\r\n2=vqserial.inf\r\n"
        "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
        "[uninstall_delete_file_path]\r\n1=" +
        WidePathToConfig(box.dir().Wide("data/linktool")) +
        "\r\n2=" + WidePathToConfig(box.dir().Wide("data/setup.log")) +
        "\r\n3=" + WidePathToConfig(box.dir().Wide("data/missing")) + "\r\n");

    std::string output;
    EXPECT_EQ(RunAndCapture(box.CommandLine("-silent"), output), 0);
    EXPECT_EQ(WithoutServiceToolMessages(output), "");

    // xvqlink.inf is another INF's name: its package stays.
    EXPECT_EQ(box.Packages(), (std::vector<std::string>{"oem9.inf", "oem12.inf"}));
    EXPECT_FALSE(fs::exists(box.dir().path() / "data" / "linktool"));
    EXPECT_FALSE(fs::exists(box.dir().path() / "data" / "setup.log"));
    EXPECT_TRUE(fs::exists(box.dir().path() / "data" / "keep" / "settings.txt"));

    const std::vector<JournalLine> journal = box.Journal();
    std::vector<std::string> calls;
    for (const JournalLine& line : journal) calls.push_back(line.call);
    EXPECT_EQ(calls, ExpectedCalls({"oem7.inf", "oem3.inf"}));

    // Five pauses of 500 ms lie between the starts of a step's first and
    // last service commands, and a step starts only once the command before
    // it (the listing or the previous delete) has ended. The journal notes
    // when a tool ran, which a slow start only makes later, so from the
    // command before a step to the step's last service command is at least
    // 2.5 s however busy the machine. (The sequencer's tests check each
    // pause where it is decided.)
    size_t before = 0;  // the listing
    for (size_t i = 1; i < journal.size(); ++i) {
      if (journal[i].call.rfind("pnputil", 0) == 0) {
        before = i;
      } else if (journal[i].call == kServices[5]) {
        EXPECT_GE(journal[i].millis - journal[before].millis, 2500)
            << "the step after " << journal[before].call;
      }
    }
  });
}

TEST(WholeRun, SilentRunWithNothingToDoStillStopsTheServicesOnce) {
  RunWithOneRetryWhereStartsMayFail([] {
    Sandbox box;
    box.AddPackage("oem2.inf", "realtekaudio.inf");
    std::string output;
    EXPECT_EQ(RunAndCapture(box.CommandLine("-SILENT -ForTest"), output), 0);
    EXPECT_EQ(WithoutServiceToolMessages(output), "");
    std::vector<std::string> calls;
    for (const JournalLine& line : box.Journal()) calls.push_back(line.call);
    EXPECT_EQ(calls, ExpectedCalls({}));
    EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem2.inf"});
  });
}

// The captured listings that the planner's tests use, fed to the real
// program through the stand-in tool: the same delete commands reach the tool.
TEST(WholeRun, CapturedListingsGiveThePlannedDeletes) {
  struct Case {
    const char* fixture;
    std::vector<std::string> deletes;
    bool lineFeedsOnly = false;  // the listing's CR LF turned into LF
  };
  const Case cases[] = {
      {"german_cp1252.txt", {"oem11.inf", "oem8.inf"}},
      {"two_names.txt", {"oem12.inf", "oem13.inf", "oem12.inf"}},
      {"odd_records.txt", {"oem14.inf"}},
      // One record then holds every package: none of them is deleted.
      {"english_win11.txt", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.lineFeedsOnly ? " with LF line ends" : ""));
    RunWithOneRetryWhereStartsMayFail([&c] {
      Sandbox box;
      std::string listing = ReadFixture(std::string("enum/") + c.fixture);
      if (c.lineFeedsOnly) {
        listing.erase(std::remove(listing.begin(), listing.end(), '\r'), listing.end());
      }
      box.dir().Write("listing.txt", listing);
      SetEnvironmentVariableForChildren("TORVANE_STANDIN_ENUM_OUTPUT",
                                        box.dir().Wide("listing.txt"));
      std::string output;
      EXPECT_EQ(RunAndCapture(box.CommandLine("-silent"), output), 0);
      UnsetEnvironmentVariableForChildren("TORVANE_STANDIN_ENUM_OUTPUT");
      // The service commands are checked by the runs above; here the driver
      // store's calls are what the listing decides.
      std::vector<std::string> calls{"pnputil /enum-drivers"};
      for (const std::string& published : c.deletes) calls.push_back(Delete(published));
      std::vector<std::string> storeCalls;
      for (const JournalLine& line : box.Journal()) {
        if (line.call.rfind("pnputil ", 0) == 0) storeCalls.push_back(line.call);
      }
      EXPECT_EQ(storeCalls, calls);
    });
  }
}

TEST(WholeRun, ArgumentThatIsNotASwitchRunsNothing) {
  Sandbox box;
  box.AddPackage("oem7.inf", "vqlink.inf");
  std::string output;
  EXPECT_EQ(RunAndCapture(box.CommandLine("-silent -x"), output), 2);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(box.Journal().empty());
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem7.inf"});
}

}  // namespace
