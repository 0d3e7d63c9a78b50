/*
 * Checks RunUninstallStep, the timer-driven sequence that removes driver packages. Each tick of
 * timer 1 kills the timer, starts every service command detached with a pause after each, and then
 * captures one queued command. The command and its output are logged, and the timer is re-armed.
 * When the queue is empty, the step that follows re-arms nothing. It may remove the configured
 * paths, and then it either shows a message or exits with status 0. Recording fakes write every
 * call into one journal, so the tests compare the exact order of calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "plan/state.h"
#include "plan/profile.h"
#include "sys/filesystem.h"
#include "run/sequencer.h"
#include "sys/codepage.h"
#include "tests/support/fakes.h"
#include "tests/support/scratch.h"

namespace {

// Drives the uninstall steps with recording fakes, the way the window's timer
// would: one step per armed tick until no tick is armed.
class SequencerTest : public ::testing::Test {
 protected:
  // The tests share global state (g_arrCommands, g_bSilent, g_nIsDelete, g_arrDeletePaths), so it
  // is cleared before and after each test.
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }

  // Runner, window and process are fakes, while the file system and profile reader are the
  // system's. The code page can be chosen for each test.
  Platform MakePlatform(const CodePage& codePage = SystemCodePage()) {
    return Platform{runner_, codePage, SystemFileSystem(), SystemProfileReader(), process_};
  }

  // Runs steps while the timer is armed; returns the number of steps run.
  int RunAllSteps(const CodePage& codePage = SystemCodePage()) {
    const Platform platform = MakePlatform(codePage);
    // The journal is cleared after arming, so this first set-timer is not part of what the tests
    // compare.
    window_.SetTimer(1, 40);  // as the planner's thread does
    journal_.calls.clear();
    int steps = 0;
    // The cap of 1000 ends a sequence that keeps re-arming forever.
    while (window_.armed() && steps < 1000) {
      RunUninstallStep(1, window_, platform);
      ++steps;
    }
    return steps;
  }

  long Count(const std::string& call) const {
    return std::count(journal_.calls.begin(), journal_.calls.end(), call);
  }

  // The journal of one step that starts the services and runs `command`
  // (or, when empty, ends the run with `ending`).
  static std::vector<std::string> Step(const std::string& command,
                                       std::vector<std::string> ending = {}) {
    // Every step starts the same way: timer 1 is killed, then each service command starts
    // detached, with a pause of 500 after each one.
    std::vector<std::string> calls{"kill-timer 1"};
    for (const char* service : kServiceCommands) {
      calls.push_back(std::string("detached ") + service);
      calls.push_back("pause 500");
    }
    if (!command.empty()) {
      // Only a step that ran a command re-arms the timer. The last step does not, and that is what
      // ends RunAllSteps.
      calls.insert(calls.end(), {"capture " + command, "log", "set-timer 1 40"});
    }
    calls.insert(calls.end(), ending.begin(), ending.end());
    return calls;
  }

  CallJournal journal_;
  FakeRunner runner_{journal_};
  FakeWindow window_{journal_};
  FakeProcess process_{journal_};
  ScratchDir scratch_;
};

// Three commands take four steps: one per command and one to finish. Command c has no output
// entry, so its capture fails. It is still logged with empty output, and the run goes on.
TEST_F(SequencerTest, EachStepStopsTheServicesThenRunsOneCommand) {
  const WString a = u"pnputil /delete-driver oem3.inf /uninstall /force";
  const WString b = u"pnputil /delete-driver oem7.inf /uninstall /force";
  const WString c = u"pnputil /delete-driver oem9.inf /uninstall /force";
  g_arrCommands = {a, b, c};
  runner_.outputs[a] = "Driver package deleted successfully.\r\n";
  runner_.outputs[b] = "";
  // c cannot be started: its entry has no output and the run goes on.

  EXPECT_EQ(RunAllSteps(), 4);

  std::vector<std::string> expected;
  for (const WString* command : {&a, &b, &c}) {
    const auto step = Step(EncodeUtf8(*command));
    expected.insert(expected.end(), step.begin(), step.end());
  }
  const auto last = Step("", {"message"});
  expected.insert(expected.end(), last.begin(), last.end());
  EXPECT_EQ(journal_.calls, expected);

  // Each logged command is "\r\n", the command, "\r\n", then the output exactly as captured.
  EXPECT_EQ(window_.log, u"\r\n" + a + u"\r\nDriver package deleted successfully.\r\n" +
                             u"\r\n" + b + u"\r\n" + u"\r\n" + c + u"\r\n");
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0], kCompletionMessage);
  // The message's length is pinned at 108 code units, so any edit to its text is noticed.
  EXPECT_EQ(window_.messages[0].size(), 108u);
  EXPECT_TRUE(g_arrCommands.empty());
}

TEST_F(SequencerTest, EmptyQueueMakesTheFirstStepTheLast) {
  // A silent run with an empty queue takes one step and ends with exit 0 instead of a message.
  g_bSilent = true;
  EXPECT_EQ(RunAllSteps(), 1);
  EXPECT_EQ(journal_.calls, Step("", {"exit 0"}));
  EXPECT_TRUE(window_.log.empty());
  // Each service command is started once, even when there is nothing to run.
  EXPECT_EQ(Count("detached net stop \"Velquor Link Setup Service\""), 1);
}

TEST_F(SequencerTest, TicksOfOtherTimersAreLeftAlone) {
  g_arrCommands = {u"pnputil /delete-driver oem3.inf /uninstall /force"};
  const Platform platform = MakePlatform();
  // A tick from any id other than 1 does nothing. The id 0x10001 matches 1 only in its low 16
  // bits.
  for (uintptr_t id : {uintptr_t{0}, uintptr_t{2}, uintptr_t{0x10001}}) {
    RunUninstallStep(id, window_, platform);
  }
  EXPECT_TRUE(journal_.calls.empty());
  EXPECT_EQ(g_arrCommands.size(), 1u);
}

TEST_F(SequencerTest, OutputIsDecodedWithTheThreadCodePageAndNotTrimmed) {
  const WString command = u"pnputil /delete-driver oem3.inf /uninstall /force";
  g_arrCommands = {command};
  // In code page 1252 the byte 0xF6 is ö. The blanks and line ends around the text must reach the
  // log unchanged.
  runner_.outputs[command] = "  Treiberpaket gel\xF6scht.  \r\n\r\n";
  RunAllSteps(*OpenCodePage(1252));
  EXPECT_EQ(window_.log, u"\r\n" + command + u"\r\n  Treiberpaket gel\u00F6scht.  \r\n\r\n");
}

// One row of the removal table: the IsDelete value, whether paths are configured, whether the run
// is silent, and whether removal is expected.
struct RemovalCase {
  int32_t isDelete;
  bool withPaths;
  bool silent;
  bool removes;
};

TEST_F(SequencerTest, ConfiguredPathsAreRemovedOnlyWhenIsDeleteIsOne) {
  // Removal happens only when IsDelete is 1 and paths are listed. The values 2, 0 and -1, or a
  // list with no paths, remove nothing.
  const RemovalCase cases[] = {
      {1, true, true, true},   {1, true, false, true}, {2, true, true, false},
      {0, true, false, false}, {-1, true, true, false}, {1, false, true, false},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE("IsDelete=" + std::to_string(c.isDelete) + (c.withPaths ? " with paths" : "") +
                 (c.silent ? " silent" : ""));
    // The cases share one fixture, so each case clears the state, the journal, the log and the
    // messages.
    ResetProgramState();
    journal_.calls.clear();
    window_.log.clear();
    window_.messages.clear();
    ScratchDir dir;
    dir.Write("keep/a.txt", "a");
    dir.Write("folder/sub/b.txt", "b");
    dir.Write("file.txt", "c");
    const WString command = u"pnputil /delete-driver oem3.inf /uninstall /force";
    g_arrCommands = {command};
    runner_.outputs[command] = "ok";
    g_nIsDelete = c.isDelete;
    g_bSilent = c.silent;
    if (c.withPaths) {
      // The list holds a folder with a nested file, a path that does not exist, and a file. The
      // folder "keep" is not listed and must survive.
      g_arrDeletePaths = {dir.Wide("folder"), dir.Wide("missing"), dir.Wide("file.txt")};
    }

    // Two steps: one for the command and one that ends the run.
    EXPECT_EQ(RunAllSteps(), 2);

    WString expectedLog = u"\r\n" + command + u"\r\nok";
    if (c.removes) {
      // One status line per path, in list order. A missing path is reported as not existing rather
      // than failing the run.
      expectedLog += u"\r\n" + dir.Wide("folder") + u" deleted successfully.";
      expectedLog += u"\r\n" + dir.Wide("missing") + u" does not exist.";
      expectedLog += u"\r\n" + dir.Wide("file.txt") + u" deleted successfully.";
    }
    EXPECT_EQ(window_.log, expectedLog);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "folder"), !c.removes);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "file.txt"), !c.removes);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "keep" / "a.txt"));
    // The status lines stay in the list after they are shown.
    EXPECT_EQ(g_arrCommands.size(), c.removes ? 3u : 0u);
    EXPECT_EQ(journal_.calls.back(), c.silent ? "exit 0" : "message");
    EXPECT_EQ(window_.messages.size(), c.silent ? 0u : 1u);
  }
}

}  // namespace
