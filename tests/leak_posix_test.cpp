// Children on Linux: every child that the runner started is waited for, so
// none is left as a zombie, and the threads that wait for them end.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sys/runner.h"
#include "tests/support/probe.h"

namespace {

struct Children {
  int running = 0;
  int zombies = 0;
};

// This process's children as /proc shows them.
Children CountChildren() {
  Children children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  const std::string self = std::to_string(getpid());
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (name) state ppid ...: the name may hold blanks and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::string state, parent;
    rest >> state >> parent;
    if (parent != self) continue;
    (state == "Z" ? children.zombies : children.running)++;
  }
  closedir(proc);
  return children;
}

size_t ThreadCount() {
  size_t count = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (const dirent* e = readdir(tasks)) count += e->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// Waits up to a minute for every child to have ended and been waited for,
// and for the threads to be no more than `threads`.
Children Settle(size_t threads) {
  Children children = CountChildren();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((children.running > 0 || children.zombies > 0 || ThreadCount() > threads) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    children = CountChildren();
  }
  return children;
}

TEST(ResourceLeaksPosix, EveryChildIsWaitedForAndItsWaiterEnds) {
  const WString capture = BuiltProgram("test_child") + u" args x";
  const WString detached = BuiltProgram("test_child") + u" sleep 2000";
  // Children of earlier tests may still be ending.
  const Children earlier = Settle(ThreadCount());
  ASSERT_EQ(earlier.running + earlier.zombies, 0);
  const size_t threads = ThreadCount();

  for (int i = 0; i < 1000; ++i) {
    AString out;
    ASSERT_TRUE(RunCommandCapture(capture, out));
    RunCommandDetached(AString(detached.begin(), detached.end()));
  }
  // The detached children are still running: each has a waiter.
  EXPECT_GT(CountChildren().running, 0);

  const Children children = Settle(threads);
  EXPECT_EQ(children.running, 0);
  EXPECT_EQ(children.zombies, 0);
  EXPECT_EQ(ThreadCount(), threads) << "waiting threads left behind";
}

}  // namespace
