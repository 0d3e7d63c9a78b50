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
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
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

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, SignalRun, ::testing::Values(SIGINT, SIGTERM));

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
// program chrooted into it. $1: the folder; $2: where the tests were built.
const char kChrootRun[] = R"sh(set -e
jail=$1
built=$2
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
  mount --bind /proc "$1/proc"
  exec env -i PATH=/standin TORVANE_STANDIN_STORE=/store.txt "$2" "$1" /app/Torvane_Uninstall
' run "$jail" "$chroot"
)sh";

// Everything below `folder`, links not followed, mount points not entered.
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> tree;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    tree.insert(it->path().lexically_relative(folder).generic_string());
  }
  return tree;
}

// The real program, run against "/", "//" and "/x/.." in a root of its own:
// each gets the failure line and the root keeps everything; a folder named
// after them in the same run still goes.
TEST(ConsoleRun, RootPathsInAPrivateRootAreRefused) {
  if (RunAndWait(u"unshare -m true") != 0) {
    GTEST_SKIP() << "private mount namespaces (unshare -m) are not permitted here: needs root";
  }
  ScratchDir jail;
  jail.Write("x/kept.txt", "kept");
  jail.Write("keep.txt", "keep");
  jail.Write("data/doomed/f.txt", "doomed");
  jail.Write("data/beside.txt", "beside");
  jail.Write("store.txt", "");
  jail.Write("app/uninstall_driver.ini",
             "[after_uninstall_delete_file]\nIsDelete=1\n[uninstall_delete_file_path]\n"
             "1=/\n2=//\n3=/x/..\n4=/data/doomed\n5=/app/..\n");
  const fs::path script = jail.path().parent_path() / (jail.path().filename().string() + ".sh");
  std::ofstream(script) << kChrootRun;
  fs::path built = fs::u8path(EncodeUtf8(TestFolder()));

  std::string output;
  const int status = RunAndCapture(u"sh " + WidenAscii(script.c_str()) + u" " +
                                       WidenAscii(jail.path().c_str()) + u" " +
                                       WidenAscii(built.c_str()),
                                   output);
  fs::remove(script);

  const std::string failed =
      " deleted failed,please check whether the file or the file in the directory is occupied "
      "or opened.\n";
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "\n/" + failed + "//" + failed + "/x/.." + failed +
                        "/data/doomed deleted successfully.\n/app/.." + failed + kCompletion);
  const std::set<std::string> tree = Tree(jail.path());
  for (const char* kept : {"x/kept.txt", "keep.txt", "data/beside.txt", "store.txt",
                           "app/Torvane_Uninstall", "app/uninstall_driver.ini", "standin/pnputil",
                           "proc"}) {
    EXPECT_EQ(tree.count(kept), 1u) << kept;
  }
  EXPECT_EQ(tree.count("data/doomed"), 0u);
}

}  // namespace
