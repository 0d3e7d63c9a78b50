// What the runner promises on Linux beyond what both platforms share.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "sys/runner.h"
#include "tests/support/probe.h"

namespace {

// Children of this process that have ended but were not waited for.
int ZombieChildren() {
  int zombies = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() &&
        state == 'Z') {
      ++zombies;
    }
  }
  closedir(proc);
  return zombies;
}

int ZombiesAfterSettling() {
  for (int i = 0; i < 100; ++i) {
    if (ZombieChildren() == 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ZombieChildren();
}

TEST(RunnerPosix, ChildrenInheritOnlyTheirStandardStreams) {
  const int leaky = open("/dev/null", O_RDONLY);  // no close-on-exec
  ASSERT_GE(leaky, 0);
  AString out;
  ASSERT_TRUE(RunCommandCapture(u"ls /proc/self/fd", out));
  close(leaky);
  // 0, 1 and 2, and the descriptor that ls opens to list the folder.
  EXPECT_EQ(out, "0\n1\n2\n3\n");
}

TEST(RunnerPosix, NeitherCapturedNorDetachedChildrenStayZombies) {
  for (int i = 0; i < 20; ++i) {
    AString out;
    RunCommandCapture(u"true", out);
    RunCommandDetached("true");
  }
  EXPECT_EQ(ZombiesAfterSettling(), 0);
}

TEST(RunnerPosix, NeverStartsAShell) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(u"echo $HOME;id", out));
  EXPECT_EQ(out, "$HOME;id\n");
}

}  // namespace
