// Whole runs of the Linux console program: the log on standard output, and
// closing the run with a signal between two steps.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "sys/cmdwords.h"
#include "sys/utf8.h"
#include "tests/support/probe.h"
#include "tests/support/sandbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kDeleted =
    "Microsoft PnP Utility\n\n"
    "Ignoring /force when used with /uninstall to delete driver package.\n"
    "Driver package uninstalled.\n"
    "Driver package deleted successfully.\n";

const std::string kCompletion =
    "       Drivers have been uninstalled completely !\n\n"
    "  Please restart the device to ensure it takes effect !\n";

std::string Entry(const std::string& published, const std::string& output) {
  return "\npnputil /delete-driver " + published + " /uninstall /force\n" + output;
}

TEST(ConsoleRun, InteractiveRunWritesEachEntryThenTheCompletionMessage) {
  Sandbox box;
  box.AddPackage("oem4.inf", "vqmodem.inf");
  box.AddPackage("oem5.inf", "vqdiag.inf");
  box.dir().Write("data/tool/log.txt", "x");
  const std::string folder = EncodeUtf8(box.dir().Wide("data/tool"));
  box.WriteConfig("[uninstall_driver_inf]\n1=vqdiag.inf\n2=vqmodem.inf\n3=vqgone.inf\n"
                  "[after_uninstall_delete_file]\nIsDelete=1\n"
                  "[uninstall_delete_file_path]\n1=" + folder + "\n2=" + folder + "\n");

  std::string output;
  EXPECT_EQ(RunAndCapture(box.CommandLine(), output), 0);
  EXPECT_EQ(output, Entry("oem5.inf", kDeleted) + Entry("oem4.inf", kDeleted) + "\n" + folder +
                        " deleted successfully.\n" + folder + " does not exist.\n" + kCompletion);
  EXPECT_TRUE(box.Packages().empty());
}

// Starts the program with its output in a pipe, without waiting for it.
pid_t Start(const WString& commandLine, int& outFd) {
  std::vector<std::string> words = SplitCommandWords(EncodeUtf8(commandLine));
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // The close signals start at their defaults, whatever the test inherited
  // (a test run under nohup ignores SIGHUP).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  outFd = fds[0];
  return pid;
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(got));
  close(fd);
  return text;
}

size_t DeletesRun(const Sandbox& box) {
  size_t deletes = 0;
  for (const JournalLine& line : box.Journal()) {
    if (line.call.rfind("pnputil /delete-driver", 0) == 0) ++deletes;
  }
  return deletes;
}

class SignalRun : public ::testing::TestWithParam<int> {};

TEST_P(SignalRun, ClosesBetweenStepsAndSkipsTheRest) {
  Sandbox box;
  for (const char* published : {"oem1.inf", "oem2.inf", "oem3.inf"}) {
    box.AddPackage(published, "vqlink.inf");
  }
  box.dir().Write("data/tool/log.txt", "x");
  box.WriteConfig("[uninstall_driver_inf]\n1=vqlink.inf\n[after_uninstall_delete_file]\n"
                  "IsDelete=1\n[uninstall_delete_file_path]\n1=" +
                  EncodeUtf8(box.dir().Wide("data/tool")) + "\n");

  int outFd = -1;
  const pid_t pid = Start(box.CommandLine(), outFd);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (DeletesRun(box) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, GetParam());
  const std::string output = ReadAll(outFd);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + GetParam());
  // The step under way finishes with its entry; no step follows it.
  const size_t deletes = DeletesRun(box);
  EXPECT_GE(deletes, 1u);
  EXPECT_LE(deletes, 2u);
  std::string expected;
  for (size_t i = 0; i < deletes; ++i) {
    expected += Entry("oem" + std::to_string(i + 1) + ".inf", kDeleted);
  }
  EXPECT_EQ(output, expected);
  EXPECT_EQ(box.Packages().size(), 3 - deletes);
  EXPECT_TRUE(fs::exists(box.dir().path() / "data" / "tool" / "log.txt"));
}

// SIGHUP: the terminal that the run was started from went away.
INSTANTIATE_TEST_SUITE_P(InterruptTerminateHangUp, SignalRun,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace

namespace {

// On Linux the service tools' output goes to the null device, so a silent
// run prints nothing at all.
TEST(ConsoleRun, SilentRunPrintsNothing) {
  Sandbox box;
  box.AddPackage("oem4.inf", "vqmodem.inf");
  std::string output;
  EXPECT_EQ(RunAndCapture(box.CommandLine("-silent"), output), 0);
  EXPECT_EQ(output, "");
  EXPECT_TRUE(box.Packages().empty());
}

}  // namespace

namespace {

// A close request that arrives while the plan is built ends the run before
// its first step: nothing but the enumeration has run.
TEST(ConsoleRun, SignalDuringPlanningRunsNoStep) {
  Sandbox box;
  box.AddPackage("oem4.inf", "vqmodem.inf");
  const fs::path fifo = box.dir().path() / "listing.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("TORVANE_STANDIN_ENUM_OUTPUT", fifo.c_str(), 1);

  int outFd = -1;
  const pid_t pid = Start(box.CommandLine(), outFd);
  unsetenv("TORVANE_STANDIN_ENUM_OUTPUT");
  ASSERT_GT(pid, 0);
  // The enumeration waits on the pipe until the listing is written.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (box.Journal().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  {
    std::ofstream listing(fifo);
    listing << "Microsoft PnP Utility\r\n\r\nPublished Name:     oem4.inf\r\n"
               "Original Name:      vqmodem.inf\r\n\r\n";
  }
  const std::string output = ReadAll(outFd);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(output, "");
  ASSERT_EQ(box.Journal().size(), 1u);
  EXPECT_EQ(box.Journal()[0].call, "pnputil /enum-drivers");
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem4.inf"});
}

}  // namespace

namespace {

// Sets up a folder as the root of a private file-system view: the program,
// the stand-in tools and the libraries they load, copied in, and /proc bound
// in a private mount namespace that ends with the run. Then runs the
// program chrooted into it, in its root folder, with the stand-ins' journal
// in /journal.txt. $1: the folder; $2: where the tests were built; $3:
// "noproc" to leave /proc empty.
const char kChrootRun[] = R"sh(set -e
jail=$1
built=$2
proc=${3:-proc}
mkdir -p "$jail/app" "$jail/standin" "$jail/proc"
cp "$built/Torvane_Uninstall" "$jail/app/"
cp "$built"/standin/* "$jail/standin/"
for program in "$jail/app/Torvane_Uninstall" "$jail"/standin/*; do
  for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "$jail$(dirname "$library")"
    cp -L "$library" "$jail$library"
  done
done
chroot=$(command -v chroot)
unshare -m --propagation private sh -c '
  if [ "$3" = proc ]; then mount --bind /proc "$1/proc"; fi
  exec env -i PATH=/standin TORVANE_STANDIN_STORE=/store.txt TORVANE_STANDIN_JOURNAL=/journal.txt \
    "$2" "$1" /app/Torvane_Uninstall
' run "$jail" "$chroot" "$proc"
)sh";

// Runs kChrootRun for `jail`; the exit status, standard output and error in
// `output`.
int RunInJail(const ScratchDir& jail, std::string& output, const char* proc = "proc") {
  const fs::path script = jail.path().parent_path() / (jail.path().filename().string() + ".sh");
  std::ofstream(script) << kChrootRun;
  const fs::path built = fs::u8path(EncodeUtf8(TestFolder()));
  const int status = RunAndCapture(u"sh " + WidenAscii(script.c_str()) + u" " +
                                       WidenAscii(jail.path().c_str()) + u" " +
                                       WidenAscii(built.c_str()) + u" " + WidenAscii(proc),
                                   output);
  fs::remove(script);
  return status;
}

// Everything below `folder`, links not followed, mount points not entered.
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    tree.insert(it->path().lexically_relative(folder).generic_string());
  }
  return tree;
}

// Whether this build runs under AddressSanitizer, which some runs of the
// real program do not survive: it reserves terabytes of address space for its
// shadow memory at start-up, and its leak check needs /proc.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Empty when this run may make private mount namespaces; otherwise why not,
// said as the command says it: root is not always what is missing (a chroot
// whose root is not a mount point refuses it to root too).
std::string PrivateMountsMissing() {
  std::string error;
  const int unshared = RunAndCapture(u"unshare -m true", error);
  if (unshared == 0) return {};
  while (!error.empty() && (error.back() == '\n' || error.back() == '\r')) error.pop_back();
  if (error.empty()) {
    error = unshared < 0 ? "cannot be started" : "exit status " + std::to_string(unshared);
  }
  return std::string("private mount namespaces are not available here") +
         (geteuid() != 0 ? " (not root)" : " although this run is root") +
         ": unshare -m true: " + error;
}

// The real program, run against "/", "//" and "/x/.." in a root of its own:
// each gets the failure line and the root keeps everything; a folder named
// after them in the same run still goes. Relative paths are taken from the
// program's folder, not from the working folder (the root here).
TEST(ConsoleRun, RootPathsInAPrivateRootAreRefused) {
  const std::string missing = PrivateMountsMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  ScratchDir jail;
  jail.Write("x/kept.txt", "kept");
  jail.Write("keep.txt", "keep");
  jail.Write("data/doomed/f.txt", "doomed");
  jail.Write("data/beside.txt", "beside");
  jail.Write("store.txt", "");
  jail.Write("app/old/log.txt", "old");
  jail.Write("app/uninstall_driver.ini",
             "[after_uninstall_delete_file]\nIsDelete=1\n[uninstall_delete_file_path]\n"
             "1=/\n2=//\n3=/x/..\n4=/data/doomed\n5=/app/..\n6=keep.txt\n7=old\n8=..\n");
  std::string output;
  const int status = RunInJail(jail, output);

  const std::string failed =
      " deleted failed,please check whether the file or the file in the directory is occupied "
      "or opened.\n";
  EXPECT_EQ(status, 0) << output;
  // The working folder is the root: relative paths still belong to /app.
  EXPECT_EQ(output, "\n/" + failed + "//" + failed + "/x/.." + failed +
                        "/data/doomed deleted successfully.\n/app/.." + failed +
                        "keep.txt does not exist.\nold deleted successfully.\n.." + failed +
                        kCompletion);
  const std::set<std::string> tree = Tree(jail.path());
  for (const char* kept : {"x/kept.txt", "keep.txt", "data/beside.txt", "store.txt",
                           "app/Torvane_Uninstall", "app/uninstall_driver.ini", "standin/pnputil",
                           "proc"}) {
    EXPECT_EQ(tree.count(kept), 1u) << kept;
  }
  EXPECT_EQ(tree.count("data/doomed"), 0u);
  EXPECT_EQ(tree.count("app/old"), 0u);
}

// Without /proc the program cannot find its own folder. It reads no
// configuration, neither its own nor one in the working folder (here the
// root, whose file names a folder), and ends before the driver store is even
// listed: one line on standard error, status 1.
TEST(ConsoleRun, WithoutProcNoConfigurationIsReadAndNothingRuns) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer's leak check cannot run without /proc";
  const std::string missing = PrivateMountsMissing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  ScratchDir jail;
  jail.Write("data/doomed/f.txt", "doomed");
  const std::string store =
      "oem1.inf\tvqlink.inf\tVelquor\tNet\t{4d36e972-e325-11ce-bfc1-08002be10318}"
      "\t03/14/2024 2.1.7.0\tMicrosoft Windows Hardware Compatibility Publisher\n";
  jail.Write("store.txt", store);
  const std::string config =
      "[uninstall_driver_inf]\n1=vqlink.inf\n[after_uninstall_delete_file]\nIsDelete=1\n"
      "[uninstall_delete_file_path]\n1=/data/doomed\n";
  jail.Write("uninstall_driver.ini", config);
  jail.Write("app/uninstall_driver.ini", config);

  std::string output;
  EXPECT_EQ(RunInJail(jail, output, "noproc"), 1) << output;
  EXPECT_EQ(output, "Torvane_Uninstall: cannot find the program's own folder, so no "
                    "configuration is read\n");
  EXPECT_FALSE(fs::exists(jail.path() / "journal.txt"));
  EXPECT_TRUE(fs::exists(jail.path() / "data" / "doomed" / "f.txt"));
  std::ifstream kept(jail.path() / "store.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), store);
}

}  // namespace

// How the console program behaves as a terminal user sees it: Ctrl-C, a
// closed output, tools that hang, a folder name that is not UTF-8, scarce
// memory and threads, and configured paths whose case matters.
namespace {

// Sets an environment variable for the children started while it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() { unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
};

struct Launch {
  std::vector<std::string> argv;  // bytes, argv[0] a path
  int out = -1;                   // standard output (and error unless `err` is given)
  int err = -1;
  int in = -1;                    // standard input; the null device when not given
  bool ownGroup = false;          // a process group of its own, like a terminal's job
};

// Starts a program without waiting for it; -1 when it cannot start.
pid_t StartNative(const Launch& launch) {
  std::vector<char*> argv;
  std::vector<std::string> words = launch.argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (launch.in >= 0) {
    posix_spawn_file_actions_adddup2(&actions, launch.in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, launch.out, 1);
  posix_spawn_file_actions_adddup2(&actions, launch.err >= 0 ? launch.err : launch.out, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (launch.ownGroup) {
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::vector<std::string> ProgramArguments(const Sandbox& box, const char* argument = nullptr) {
  std::vector<std::string> argv{box.program().string()};
  if (argument != nullptr) argv.push_back(argument);
  return argv;
}

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  void CloseWrite() {
    if (write >= 0) close(write);
    write = -1;
  }
};

template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits for `pid` to end; a program still running after 30 seconds is
// killed and reported as -1. Otherwise its exit status, or 128 + the signal
// that ended it. (Called before the program's output is read: the output is
// small enough for the pipe, and a program that hangs must not hang the test.)
int WaitForExit(pid_t pid) {
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool StillRunning(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == 0;
}

// True once `signal` is no longer pending for `pid`: its handler has run,
// so a second one is a second one and not merged with the first.
bool SignalTaken(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ull << (signal - 1);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
      if (std::stoull(line.substr(7), nullptr, 16) & bit) return false;
    }
  }
  return true;
}

// Ends stand-in tools that a test left hanging: every process whose
// environment names this sandbox's store.
void EndLeftoverStandIns(const Sandbox& box) {
  const std::string marker = "TORVANE_STANDIN_STORE=" + (box.dir().path() / "store.txt").string();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == getpid()) continue;
    std::ifstream environment(entry.path() / "environ", std::ios::binary);
    for (std::string variable; std::getline(environment, variable, '\0');) {
      if (variable == marker) {
        kill(pid, SIGKILL);
        break;
      }
    }
  }
}

std::string ConfigWithFolder(const Sandbox& box, const std::string& inf, const std::string& folder) {
  return "[uninstall_driver_inf]\n1=" + inf +
         "\n[after_uninstall_delete_file]\nIsDelete=1\n[uninstall_delete_file_path]\n1=" +
         (box.dir().path() / folder).string() + "\n";
}

// Ctrl-C in a terminal signals the whole foreground job. The delete under
// way (a slow one) is the program's child and must not get it: it finishes,
// its entry is written, and the run closes with 130.
TEST(ConsoleRunTerminal, CtrlCReachesOnlyTheProgram) {
  Sandbox box;
  box.AddPackage("oem1.inf", "vqlink.inf");
  box.AddPackage("oem2.inf", "vqlink.inf");
  ScopedVariable slow("TORVANE_STANDIN_DELETE_DELAY_MS", "3000");
  Pipe out;
  const pid_t pid = StartNative({ProgramArguments(box), out.write, -1, -1, true});
  out.CloseWrite();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return DeletesRun(box) == 1; }));
  kill(-pid, SIGINT);  // the job's process group, as the terminal does it
  EXPECT_EQ(WaitForExit(pid), 128 + SIGINT);
  const std::string output = ReadAll(out.read);
  EXPECT_EQ(output, Entry("oem1.inf", kDeleted));
  EXPECT_EQ(DeletesRun(box), 1u);
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem2.inf"});
}

// `Torvane_Uninstall | head -1`: the reader goes away after the first line;
// the uninstall still goes to its end.
TEST(ConsoleRunTerminal, ClosedOutputDoesNotStopTheUninstall) {
  Sandbox box;
  for (const char* published : {"oem1.inf", "oem2.inf", "oem3.inf"}) {
    box.AddPackage(published, "vqlink.inf");
  }
  box.dir().Write("data/tool/log.txt", "x");
  box.WriteConfig(ConfigWithFolder(box, "vqlink.inf", "data/tool"));

  Pipe programOut, headOut;
  const pid_t program = StartNative({ProgramArguments(box), programOut.write});
  programOut.CloseWrite();
  const pid_t head = StartNative({{"head", "-1"}, headOut.write, -1, programOut.read});
  headOut.CloseWrite();
  close(programOut.read);
  ASSERT_GT(program, 0);
  ASSERT_GT(head, 0);

  EXPECT_EQ(ReadAll(headOut.read), "\n");
  EXPECT_EQ(WaitForExit(head), 0);
  EXPECT_EQ(WaitForExit(program), 0);
  EXPECT_EQ(DeletesRun(box), 3u);
  EXPECT_TRUE(box.Packages().empty());
  EXPECT_FALSE(fs::exists(box.dir().path() / "data" / "tool"));
}

// `Torvane_Uninstall | sleep 30`: the reader never reads, the pipe is full
// and the first entry cannot be written. The first close request still acts
// at once: that write is dropped, the step's delete has run, nothing after it
// runs and the status is 128 + the signal.
class ConsoleRunFullOutput : public ::testing::TestWithParam<int> {};

TEST_P(ConsoleRunFullOutput, FirstSignalClosesTheRunWithoutAReader) {
  Sandbox box;
  box.AddPackage("oem1.inf", "vqlink.inf");
  box.AddPackage("oem2.inf", "vqlink.inf");
  Pipe out;
  // The pipe is filled before the program starts.
  fcntl(out.write, F_SETPIPE_SZ, 4096);
  const int flags = fcntl(out.write, F_GETFL);
  ASSERT_EQ(fcntl(out.write, F_SETFL, flags | O_NONBLOCK), 0);
  size_t filled = 0;
  const std::string filler(512, 'f');
  for (ssize_t n; (n = write(out.write, filler.data(), filler.size())) > 0;) {
    filled += static_cast<size_t>(n);
  }
  ASSERT_EQ(fcntl(out.write, F_SETFL, flags), 0);
  ASSERT_GT(filled, 0u);

  const pid_t pid = StartNative({ProgramArguments(box), out.write});
  out.CloseWrite();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return DeletesRun(box) == 1; }));
  // The entry follows the delete at once; give the program the moment it
  // takes to get stuck on it. (Were the signal first, the entry would still
  // find no room, and the same must follow.)
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(pid, GetParam());
  EXPECT_EQ(WaitForExit(pid), 128 + GetParam());
  EXPECT_EQ(ReadAll(out.read).size(), filled) << "nothing was written after the filler";
  EXPECT_EQ(DeletesRun(box), 1u);
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem2.inf"});
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, ConsoleRunFullOutput,
                         ::testing::Values(SIGINT, SIGTERM));

// A run started to outlive its terminal (`nohup`, SIGHUP ignored) is not
// closed by a hang-up: it goes to its end.
TEST(ConsoleRunTerminal, HangUpIgnoredAtStartLeavesTheRunToItsEnd) {
  Sandbox box;
  box.AddPackage("oem1.inf", "vqlink.inf");
  Pipe out;
  const pid_t pid = StartNative({{"/bin/sh", "-c", "trap '' HUP && exec \"$0\" -silent",
                                  box.program().string()},
                                 out.write});
  out.CloseWrite();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return DeletesRun(box) == 1; }));
  kill(pid, SIGHUP);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_EQ(ReadAll(out.read), "");
  EXPECT_TRUE(box.Packages().empty());
}

// A tool that never ends holds its step; the first SIGTERM waits for the
// step, the second ends the program at once.
enum class Hang { kListing, kDelete };

class ConsoleRunHangingTool : public ::testing::TestWithParam<Hang> {};

// Kills the stand-ins that a test leaves hanging, also when it fails early.
struct LeftoverStandIns {
  const Sandbox& box;
  ~LeftoverStandIns() { EndLeftoverStandIns(box); }
};

TEST_P(ConsoleRunHangingTool, SecondSignalEndsTheProgram) {
  Sandbox box;
  const LeftoverStandIns leftovers{box};
  box.AddPackage("oem1.inf", "vqlink.inf");
  const fs::path fifo = box.dir().path() / "listing.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A listing from a pipe that nobody writes to never ends; nor does a delete
  // that waits ten minutes.
  ScopedVariable hang(GetParam() == Hang::kListing ? "TORVANE_STANDIN_ENUM_OUTPUT"
                                                   : "TORVANE_STANDIN_DELETE_DELAY_MS",
                      GetParam() == Hang::kListing ? fifo.string() : "600000");
  Pipe out;
  const pid_t pid = StartNative({ProgramArguments(box), out.write});
  out.CloseWrite();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] {
    return GetParam() == Hang::kListing ? !box.Journal().empty() : DeletesRun(box) == 1;
  }));

  kill(pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return SignalTaken(pid, SIGTERM); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(StillRunning(pid)) << "the first signal waits for the step";
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 128 + SIGTERM);
  const std::string output = ReadAll(out.read);
  EXPECT_EQ(output, "");
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem1.inf"});
}

INSTANTIATE_TEST_SUITE_P(ListingOrDelete, ConsoleRunHangingTool,
                         ::testing::Values(Hang::kListing, Hang::kDelete),
                         [](const ::testing::TestParamInfo<Hang>& info) {
                           return info.param == Hang::kListing ? "Listing" : "Delete";
                         });

// A signal during the last step: the removal under way finishes and is
// shown, but the run did not end as finished, so no completion message and
// 128 + the signal, with and without -silent.
class ConsoleRunLastStep : public ::testing::TestWithParam<bool> {};

TEST_P(ConsoleRunLastStep, SignalLeavesOutTheCompletionMessage) {
  const bool silent = GetParam();
  Sandbox box;
  box.dir().Write("data/tool/log.txt", "x");
  box.WriteConfig(ConfigWithFolder(box, "vqlink.inf", "data/tool"));
  Pipe out;
  const pid_t pid = StartNative({ProgramArguments(box, silent ? "-silent" : nullptr), out.write});
  out.CloseWrite();
  ASSERT_GT(pid, 0);
  // No package matches: the first step is the last, and its service calls
  // take three seconds before the removal.
  ASSERT_TRUE(WaitUntil([&] { return box.Journal().size() >= 2; }));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitForExit(pid), 128 + SIGTERM);
  const std::string output = ReadAll(out.read);
  // The status entry, and nothing after it.
  const std::string status =
      "\n" + (box.dir().path() / "data/tool").string() + " deleted successfully.";
  EXPECT_EQ(output, silent ? "" : status);
  EXPECT_FALSE(fs::exists(box.dir().path() / "data" / "tool"));
}

INSTANTIATE_TEST_SUITE_P(InteractiveAndSilent, ConsoleRunLastStep, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Silent" : "Interactive";
                         });

// Scarce memory or threads end the run with one line on standard error and
// status 1, before anything is reported done (here: before any delete).
enum class Scarce { kThreads, kMemory };

struct ScarceCase {
  Scarce scarce;
  bool silent;
};

class ConsoleRunScarce : public ::testing::TestWithParam<ScarceCase> {};

// Feeds `bytes` listing bytes into `fifo` once a reader has opened it; gives
// up when nobody reads any more.
void FeedListing(const fs::path& fifo, size_t bytes, pid_t program) {
  int fd = -1;
  WaitUntil([&] {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 || !StillRunning(program);
  });
  if (fd < 0) return;
  fcntl(fd, F_SETFL, 0);
  std::string block = "Microsoft PnP Utility\r\n\r\n";
  while (block.size() < 65536) block += "Published Name:     oem9.inf\r\nOriginal Name:      other.inf\r\n\r\n";
  for (size_t sent = 0; sent < bytes;) {
    const ssize_t n = write(fd, block.data(), block.size());
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(fd);
}

TEST_P(ConsoleRunScarce, EndsWithOneLineAndStatusOne) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "an address-space limit stops AddressSanitizer itself at start-up";
  }
  const ScarceCase c = GetParam();
  Sandbox box;
  const LeftoverStandIns leftovers{box};
  box.AddPackage("oem1.inf", "vqlink.inf");
  const fs::path fifo = box.dir().path() / "listing.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Threads: every thread's stack is as large as the stack limit, which is
  // more than the address space allowed. Memory: a listing twice the
  // address space allowed, fed through a pipe.
  const char* limits = c.scarce == Scarce::kThreads ? "ulimit -s 4194304 && ulimit -v 1048576"
                                                    : "ulimit -v 65536";
  std::unique_ptr<ScopedVariable> listing;
  if (c.scarce == Scarce::kMemory) {
    listing = std::make_unique<ScopedVariable>("TORVANE_STANDIN_ENUM_OUTPUT", fifo.string());
  }
  std::vector<std::string> argv{"/bin/sh", "-c", std::string(limits) + " && exec \"$0\" \"$@\"",
                                box.program().string()};
  if (c.silent) argv.push_back("-silent");

  // A reader that has gone makes the feeder's write fail instead of ending
  // the test program.
  struct sigaction ignore = {}, saved = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);
  Pipe out, err;
  const pid_t pid = StartNative({argv, out.write, err.write});
  out.CloseWrite();
  err.CloseWrite();
  ASSERT_GT(pid, 0);
  std::thread feeder;
  if (c.scarce == Scarce::kMemory) feeder = std::thread(FeedListing, fifo, size_t{128} << 20, pid);
  const int status = WaitForExit(pid);
  const std::string output = ReadAll(out.read);
  const std::string errors = ReadAll(err.read);
  if (feeder.joinable()) feeder.join();
  sigaction(SIGPIPE, &saved, nullptr);

  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors, c.scarce == Scarce::kThreads
                        ? "Torvane_Uninstall: out of resources to start a thread or a process\n"
                        : "Torvane_Uninstall: out of memory\n");
  EXPECT_EQ(output, "");
  EXPECT_EQ(DeletesRun(box), 0u);
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem1.inf"});
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndMemory, ConsoleRunScarce,
                         ::testing::Values(ScarceCase{Scarce::kThreads, false},
                                           ScarceCase{Scarce::kThreads, true},
                                           ScarceCase{Scarce::kMemory, false},
                                           ScarceCase{Scarce::kMemory, true}),
                         [](const ::testing::TestParamInfo<ScarceCase>& info) {
                           return std::string(info.param.scarce == Scarce::kThreads ? "Threads"
                                                                                    : "Memory") +
                                  (info.param.silent ? "Silent" : "Interactive");
                         });

// The program's folder name is bytes that are not UTF-8: its configuration
// is still found, so only the configured name is deleted, not the five
// built-in ones.
TEST(ConsoleRunFolder, NameThatIsNotUtf8StillFindsTheConfiguration) {
  Sandbox box("app-\xFF\xFE-\xC3-\xED\xA0\x80");
  box.AddPackage("oem4.inf", "vqmodem.inf");
  box.AddPackage("oem5.inf", "vqdiag.inf");
  box.WriteConfig("[uninstall_driver_inf]\n1=vqmodem.inf\n");
  Pipe out;
  const pid_t pid = StartNative({ProgramArguments(box, "-silent"), out.write});
  out.CloseWrite();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForExit(pid), 0);
  EXPECT_EQ(ReadAll(out.read), "");
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem5.inf"});
}

// With `Logs` configured and both `Logs` and `logs` present, `Logs` is
// the one that goes, and its status line names it as configured.
TEST(ConsoleRunFolder, ConfiguredPathKeepsItsCase) {
  Sandbox box;
  box.dir().Write("data/Logs/a.txt", "x");
  box.dir().Write("data/logs/b.txt", "x");
  box.WriteConfig(ConfigWithFolder(box, "vqlink.inf", "data/Logs"));
  std::string output;
  EXPECT_EQ(RunAndCapture(box.CommandLine(), output), 0);
  EXPECT_EQ(output, "\n" + (box.dir().path() / "data/Logs").string() +
                        " deleted successfully.\n" + kCompletion);
  EXPECT_FALSE(fs::exists(box.dir().path() / "data" / "Logs"));
  EXPECT_TRUE(fs::exists(box.dir().path() / "data" / "logs" / "b.txt"));
}

}  // namespace
