/*
 * Checks the start of the program. CheckSwitches decides whether the arguments are acceptable and
 * whether they ask for a silent run. InitInstance is driven through FakeShell, which records each
 * call in order as "name;". The expected order is: prepare the platform, then either end with
 * status 2 on a bad argument, stop when the program's own folder is unknown, or run the window.
 * The built executable is also started with exact command lines to confirm its exit status of 2.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "plan/state.h"
#include "app/switches.h"
#include "sys/process.h"
#include "tests/support/probe.h"

namespace {

struct SwitchCase {
  // The arguments after the program's name. `silent` is checked only when `accepted` is true.
  std::vector<WString> arguments;  // after the program's name
  bool accepted;
  bool silent;
};

// An argument must match a known switch as a whole, and only A–Z and a–z are folded. One unknown
// argument rejects the whole line, even after a valid -silent.
TEST(CheckSwitches, ComparesWholeArgumentsFoldingOnlyAscii) {
  const SwitchCase cases[] = {
      {{}, true, false},
      {{u"-silent"}, true, true},
      {{u"-SILENT"}, true, true},
      {{u"-Silent", u"-silent"}, true, true},
      {{u"-log", u"-ForTest", u"-ForFactory", u"-ForKestrun", u"-ForService"}, true, false},
      {{u"-fortest", u"-FORSERVICE"}, true, false},
      {{u"-silent", u"-x"}, false, true},
      {{u"/silent"}, false, false},
      {{u"silent"}, false, false},
      {{u"--silent"}, false, false},
      {{u"-silent=1"}, false, false},
      {{u"-s"}, false, false},
      {{u""}, false, false},
      {{u"\u2013silent"}, false, false},  // en dash instead of hyphen-minus
      {{u"-s\u0130lent"}, false, false},  // a non-ASCII capital
      {{u"/RestartByRestartManager:{0F2B7C8E-0000-4000-8000-000000000000}"}, false, false},
  };
  for (const SwitchCase& c : cases) {
    // CheckSwitches gets the full list, with the program's name first, which the cases leave out.
    std::vector<WString> args{u"Torvane_Uninstall.exe"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    const SwitchCheck check = CheckSwitches(args);
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(check.accepted, c.accepted) << shown;
    // For rejected lines the silent flag is not compared, so {"-silent", "-x"} says nothing about
    // it.
    if (c.accepted) {
      EXPECT_EQ(check.silent, c.silent) << shown;
    }
  }
}

class FakeShell : public AppShell {
 public:
  // The default executable path has a folder in it, built with the platform's separator, so the
  // folder check passes.
  explicit FakeShell(std::vector<WString> args,
                     WString executable = WString(1, PathSeparator()) + u"app" +
                                          WString(1, PathSeparator()) + u"Torvane_Uninstall")
      : args_(std::move(args)), executable_(std::move(executable)) {}
  void PreparePlatform() override { calls += "prepare;"; }
  std::vector<WString> Arguments() override { return args_; }
  void Exit(int status) override { calls += "exit " + std::to_string(status) + ";"; }
  WString ExecutablePath() override { return executable_; }
  void Stop(const char* reason) override { calls += std::string("stop ") + reason + ";"; }
  void RunUninstallWindow() override {
    // This records whether g_bSilent was already set when the window ran.
    calls += std::string("window ") + (g_bSilent ? "silent;" : "interactive;");
  }
  std::string calls;

 private:
  std::vector<WString> args_;
  WString executable_;
};

class InitInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramState(); }
  void TearDown() override { ResetProgramState(); }
};

TEST_F(InitInstanceTest, RunsTheWindowAfterTheSwitches) {
  FakeShell silent({u"app", u"-log", u"-Silent"});
  // InitInstance returns false both times, after preparing the platform and running the window in
  // the mode the switches chose.
  EXPECT_FALSE(CTorvane_UninstallApp(silent).InitInstance());
  EXPECT_EQ(silent.calls, "prepare;window silent;");

  ResetProgramState();
  FakeShell interactive({u"app"});
  EXPECT_FALSE(CTorvane_UninstallApp(interactive).InitInstance());
  EXPECT_EQ(interactive.calls, "prepare;window interactive;");
}

TEST_F(InitInstanceTest, EndsWithStatus2BeforeAnyWindow) {
  FakeShell shell({u"app", u"-silent", u"-x"});
  // The bad argument stops the run before any window opens. g_bSilent stays false even though
  // -silent came before it.
  CTorvane_UninstallApp(shell).InitInstance();
  EXPECT_EQ(shell.calls, "prepare;exit 2;");
  EXPECT_FALSE(g_bSilent);
}

// Where the system cannot tell where the program is (Linux without /proc),
// there is no configuration to go by: the program stops before its window,
// and so before the driver store is even listed.
TEST_F(InitInstanceTest, StopsWithStatus1WithoutItsOwnFolder) {
  // An empty path and a bare name with no folder both leave no folder to read a configuration
  // from.
  for (const WString& executable : {WString(), WString(u"Torvane_Uninstall")}) {
    SCOPED_TRACE(::testing::PrintToString(executable));
    ResetProgramState();
    FakeShell shell({u"app", u"-silent"}, executable);
    EXPECT_FALSE(CTorvane_UninstallApp(shell).InitInstance());
    EXPECT_EQ(shell.calls, std::string("prepare;stop ") + kNoOwnFolder + ";");
  }
  // A bad argument is still told first.
  FakeShell shell({u"app", u"-x"}, WString());
  CTorvane_UninstallApp(shell).InitInstance();
  EXPECT_EQ(shell.calls, "prepare;exit 2;");
}

TEST_F(InitInstanceTest, CommandLineThatCannotBeSplitRunsInteractive) {
  // An empty list, missing even the program's name, counts as having no switches.
  FakeShell shell({});
  CTorvane_UninstallApp(shell).InitInstance();
  EXPECT_EQ(shell.calls, "prepare;window interactive;");
}

// The real executable, started with exact command lines.
TEST(Executable, EndsWithStatus2AtAnArgumentThatIsNotASwitch) {
  const WString exe = BuiltProgram("Torvane_Uninstall");
  // The list includes an empty quoted argument, prefixes other than "-", a switch with a value,
  // and a quoted valid switch followed by the unknown -s.
  for (const WString& args : {WString(u"-x"), WString(u"-silent -x"), WString(u"\"\""),
                              WString(u"/silent"), WString(u"--silent"), WString(u"-silent=1"),
                              WString(u"\"-silent\" -ForTest -s")}) {
    EXPECT_EQ(RunAndWait(exe + u" " + args), 2) << ::testing::PrintToString(args);
  }
}

}  // namespace
