// What the runner promises on Linux beyond what both platforms share.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sys/runner.h"
#include "sys/utf8.h"
#include "tests/support/probe.h"
#include "tests/support/scratch.h"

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

// A tool name is looked up in the absolute folders of PATH only. Copies of
// the tool planted in the working folder and in a folder below it, which an
// empty or relative entry of PATH would name, never run; the real one, in an
// absolute folder after those entries, does.
class RunnerPath : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    savedCwd_ = std::filesystem::current_path();
    const std::string planted = "#!/bin/sh\necho planted >>\"" +
                                (work_.path() / "planted.txt").string() + "\"\necho planted\n";
    for (const char* copy : {"work/torvane_path_tool", "work/sub/torvane_path_tool"}) {
      std::filesystem::permissions(work_.Write(copy, planted),
                                   std::filesystem::perms::owner_all);
    }
    const std::filesystem::path real = work_.path() / "real" / "torvane_path_tool";
    std::filesystem::create_directories(real.parent_path());
    std::filesystem::copy_file(EncodeUtf8(TestFolder()) + "test_child", real);
    std::filesystem::current_path(work_.path() / "work");
  }
  void TearDown() override {
    std::filesystem::current_path(savedCwd_);
    setenv("PATH", savedPath_.c_str(), 1);
  }

  std::string Real() const { return (work_.path() / "real").string(); }
  std::string Planted() const {
    std::ifstream in(work_.path() / "planted.txt");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  ScratchDir work_;
  std::string savedPath_;
  std::filesystem::path savedCwd_;
};

TEST_F(RunnerPath, EmptyAndRelativeEntriesAreSkipped) {
  const struct {
    std::string path;
    bool found;
  } cases[] = {
      {":" + Real(), true},
      {"::" + Real(), true},
      {".:" + Real(), true},
      {"sub:" + Real(), true},
      {"./sub:../work:" + Real(), true},
      {"", false},
      {":", false},
      {".:sub", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("PATH=" + c.path);
    setenv("PATH", c.path.c_str(), 1);
    AString out = "before|";
    EXPECT_EQ(RunCommandCapture(u"torvane_path_tool args x", out), c.found);
    EXPECT_EQ(out, c.found ? "before|[x]\n" : "before|");
    RunCommandDetached("torvane_path_tool args x");
  }
  // A planted copy that a detached start ran would have left its note by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Planted(), "");
}

// The control for the test above: the planted copies do run when they are
// named by a path, and leave their note.
TEST_F(RunnerPath, PlantedCopyLeavesANoteWhenItIsStarted) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(u"./torvane_path_tool", out));
  EXPECT_EQ(out, "planted\n");
  EXPECT_EQ(Planted(), "planted\n");
}

}  // namespace
