// Removal on Linux: links, mounts, hard links, names that are not UTF-8,
// deep trees, and a folder swapped for a link while the walk runs.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "sys/utf8.h"
#include "tests/support/scratch.h"
#include "tests/support/small_stack.h"

namespace fs = std::filesystem;

namespace {

// A folder outside the configured one, with a file in it.
struct Outside {
  explicit Outside(const ScratchDir& scratch)
      : folder(scratch.path() / "outside"), file(scratch.Write("outside/keep.txt", "keep")) {}
  fs::path folder;
  fs::path file;
};

TEST(DeletePathPosix, LinkToAFolderOutsideGoesAloneWherever) {
  struct Case {
    const char* name;
    const char* link;        // where the link is made
    const char* configured;  // what is configured
    int32_t result;
    bool linkLeft;
  };
  const Case cases[] = {
      {"inside a configured folder", "root/link", "root", 1, false},
      {"configured itself", "link", "link", 1, false},
      // With the closing slash the system itself would follow the link: it
      // is refused rather than followed.
      {"configured with a closing slash", "link", "link/", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const Outside outside(scratch);
    scratch.Write("root/own.txt", "own");
    fs::create_directory_symlink(outside.folder, scratch.path() / c.link);

    EXPECT_EQ(DeletePath(scratch.Wide(c.configured), SystemFileSystem()) != 0, c.result != 0);

    EXPECT_EQ(fs::is_symlink(scratch.path() / c.link), c.linkLeft);
    EXPECT_TRUE(fs::exists(outside.file));
  }
}

// The folder operation itself never lists through a link, with or without
// the closing slash that would make the system follow it.
TEST(DeleteDirectoryPosix, LinkIsNeverListed) {
  for (const char* configured : {"link", "link/"}) {
    SCOPED_TRACE(configured);
    ScratchDir scratch;
    const Outside outside(scratch);
    fs::create_directory_symlink(outside.folder, scratch.path() / "link");

    EXPECT_EQ(DeleteDirectory(scratch.Wide(configured), SystemFileSystem()), 0);
    EXPECT_TRUE(fs::exists(outside.file));
  }
}

TEST(DeletePathPosix, DanglingLinkExistsAndIsDeleted) {
  ScratchDir scratch;
  fs::create_symlink(scratch.path() / "nowhere", scratch.path() / "dangling");
  ResetProgramState();
  g_arrDeletePaths = {scratch.Wide("dangling")};

  RemoveConfiguredPaths(SystemFileSystem());

  EXPECT_EQ(g_arrCommands, CStringArray{scratch.Wide("dangling") + u" deleted successfully."});
  EXPECT_FALSE(fs::is_symlink(scratch.path() / "dangling"));
  ResetProgramState();
}

TEST(DeleteDirectoryPosix, NamesThatAreNotUtf8AreDeletedToo) {
  ScratchDir scratch;
  const fs::path folder = scratch.path() / "root";
  fs::create_directories(folder / "caf\xe9");  // Latin-1, not UTF-8
  std::ofstream(folder / "caf\xe9" / "\xff\xfe.txt") << "x";

  EXPECT_EQ(DeleteDirectory(scratch.Wide("root"), SystemFileSystem()), 1);
  EXPECT_FALSE(fs::exists(folder));
}

// Hands everything to the real file system, but swaps the folder `victim`
// for a link to `target` just before the walk opens it.
class SwappingFileSystem : public FileSystem {
 public:
  SwappingFileSystem(fs::path victim, fs::path movedTo, fs::path target)
      : victim_(std::move(victim)), movedTo_(std::move(movedTo)), target_(std::move(target)) {}

  void BeforeOpening(const fs::path& folder) {
    if (folder != victim_) return;
    fs::rename(victim_, movedTo_);
    fs::create_directory_symlink(target_, victim_);
  }

  std::unique_ptr<FolderListing> Wrap(std::unique_ptr<FolderListing> real, const fs::path& folder);

  PathSyntax Syntax() const override { return real_.Syntax(); }
  std::optional<WString> FullPath(const WString& path) override { return real_.FullPath(path); }
  bool IgnoresNameCase() const override { return real_.IgnoresNameCase(); }
  bool PathExists(const WString& path) override { return real_.PathExists(path); }
  std::optional<PathAttributes> AttributesOf(const WString& path) override {
    return real_.AttributesOf(path);
  }
  bool RemoveFile(const WString& path) override { return real_.RemoveFile(path); }
  std::unique_ptr<FolderListing> OpenFolder(const WString& path) override {
    const fs::path folder = fs::u8path(EncodeUtf8(path));
    BeforeOpening(folder);
    return Wrap(real_.OpenFolder(path), folder);
  }
  bool RemoveFolder(const WString& path) override { return real_.RemoveFolder(path); }

 private:
  FileSystem& real_ = SystemFileSystem();
  fs::path victim_, movedTo_, target_;
};

class SwappingListing : public FolderListing {
 public:
  SwappingListing(SwappingFileSystem& owner, std::unique_ptr<FolderListing> real, fs::path folder)
      : owner_(owner), real_(std::move(real)), folder_(std::move(folder)) {}

  bool Next(FolderEntry& entry) override {
    if (!real_->Next(entry)) return false;
    current_ = folder_ / fs::u8path(EncodeUtf8(entry.name));
    return true;
  }
  std::unique_ptr<FolderListing> OpenSubfolder() override {
    owner_.BeforeOpening(current_);
    return owner_.Wrap(real_->OpenSubfolder(), current_);
  }
  bool DeleteEntry() override { return real_->DeleteEntry(); }
  void ResetEntryAttributes() override { real_->ResetEntryAttributes(); }
  bool RemoveSubfolder() override { return real_->RemoveSubfolder(); }

 private:
  SwappingFileSystem& owner_;
  std::unique_ptr<FolderListing> real_;
  fs::path folder_;
  fs::path current_;
};

std::unique_ptr<FolderListing> SwappingFileSystem::Wrap(std::unique_ptr<FolderListing> real,
                                                        const fs::path& folder) {
  if (!real) return nullptr;
  return std::make_unique<SwappingListing>(*this, std::move(real), folder);
}

// The folder was seen as a folder, but a link stands in its place by the
// time it is opened: the walk must not reach the link's target.
TEST(DeleteDirectoryPosix, FolderSwappedForALinkDuringTheWalkLeadsNowhere) {
  struct Case {
    const char* victim;
    bool walkGoesOn;  // beside the link, inside the configured folder
  };
  for (const Case& c : {Case{"root", false}, Case{"root/sub", true}}) {
    SCOPED_TRACE(c.victim);
    ScratchDir scratch;
    const Outside outside(scratch);
    scratch.Write("root/a.txt", "a");
    scratch.Write("root/sub/b.txt", "b");
    scratch.Write("root/z.txt", "z");
    SwappingFileSystem swapping(scratch.path() / c.victim, scratch.path() / "moved",
                                outside.folder);

    EXPECT_EQ(DeleteDirectory(scratch.Wide("root"), swapping), 0);

    EXPECT_TRUE(fs::exists(outside.file));
    EXPECT_TRUE(fs::is_symlink(scratch.path() / c.victim));
    if (c.walkGoesOn) {
      EXPECT_FALSE(fs::exists(scratch.path() / "root/a.txt"));
      EXPECT_FALSE(fs::exists(scratch.path() / "root/z.txt"));
    }
  }
}

// A folder mounted inside the configured one is never entered: neither a
// file system of its own (tmpfs) nor a bind mount of a folder outside, which
// shares its source's device. Its removal fails, so the configured folder
// gets the failure line; everything else inside still goes. The mounts are
// made in a child process with a private mount namespace, which needs root.
TEST(DeleteDirectoryPosix, MountedFoldersInsideAreNeverEntered) {
  ScratchDir scratch;
  const Outside outside(scratch);
  scratch.Write("root/a.txt", "a");
  scratch.Write("root/deep/b.txt", "b");
  fs::create_directories(scratch.path() / "root/deep/tmpfs");
  fs::create_directories(scratch.path() / "root/bind");
  const fs::path root = scratch.path() / "root";

  enum Fault { kCannotMount = 77, kResult = 1, kTmpfsEmptied = 2, kOutsideEmptied = 4, kLeft = 8 };
  // What could not be done, and why, in the system's words.
  int why[2];
  ASSERT_EQ(pipe2(why, O_CLOEXEC), 0);
  const std::string tmpfs = (root / "deep/tmpfs").string();
  const std::string bind = (root / "bind").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const auto cannot = [&](const char* what) {
      const char* reason = std::strerror(errno);
      for (const char* text : {what, ": ", reason}) {
        ssize_t ignored = write(why[1], text, std::strlen(text));
        (void)ignored;
      }
      _exit(kCannotMount);
    };
    if (unshare(CLONE_NEWNS) != 0) cannot("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      cannot("making / private");
    }
    if (mount("none", tmpfs.c_str(), "tmpfs", 0, nullptr) != 0) cannot("mounting a tmpfs");
    if (mount(outside.folder.c_str(), bind.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      cannot("a bind mount");
    }
    std::ofstream(root / "deep/tmpfs/held.txt") << "held";
    int faults = 0;
    if (DeleteDirectory(scratch.Wide("root"), SystemFileSystem()) != 0) faults |= kResult;
    if (!fs::exists(root / "deep/tmpfs/held.txt")) faults |= kTmpfsEmptied;
    if (!fs::exists(root / "bind/keep.txt")) faults |= kOutsideEmptied;
    if (fs::exists(root / "a.txt") || fs::exists(root / "deep/b.txt")) faults |= kLeft;
    _exit(faults);
  }
  close(why[1]);
  std::string error;
  char buffer[256];
  for (ssize_t n; (n = read(why[0], buffer, sizeof buffer)) > 0;) {
    error.append(buffer, static_cast<size_t>(n));
  }
  close(why[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) {
    // Root is not always what is missing: say what failed.
    GTEST_SKIP() << "mounts in a private namespace are not available here"
                 << (geteuid() != 0 ? " (not root)" : " although this run is root") << ": "
                 << error;
  }
  EXPECT_EQ(WEXITSTATUS(status) & kResult, 0) << "the configured folder was removed";
  EXPECT_EQ(WEXITSTATUS(status) & kTmpfsEmptied, 0) << "a mounted file system was emptied";
  EXPECT_EQ(WEXITSTATUS(status) & kOutsideEmptied, 0) << "a bind-mounted folder was emptied";
  EXPECT_EQ(WEXITSTATUS(status) & kLeft, 0) << "entries beside the mounts were left";
  EXPECT_TRUE(fs::exists(outside.file));
}

// Clearing the read-only mark would clear it for every name of the file: a
// file inside the configured folder with other names loses only its own
// name, and the others keep their mode. A file with one name is reset and
// deleted as before.
TEST(DeleteDirectoryPosix, ReadOnlyFileWithOtherNamesKeepsItsMode) {
  ScratchDir scratch;
  const fs::path shared = scratch.Write("outside/shared.txt", "shared");
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(shared, readOnly);
  fs::create_directories(scratch.path() / "root/sub");
  fs::create_hard_link(shared, scratch.path() / "root/sub/linked.txt");
  fs::permissions(scratch.Write("root/own.txt", "own"), readOnly);

  EXPECT_EQ(DeleteDirectory(scratch.Wide("root"), SystemFileSystem()), 1);

  EXPECT_FALSE(fs::exists(scratch.path() / "root"));
  ASSERT_TRUE(fs::exists(shared));
  EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, readOnly);
  EXPECT_EQ(fs::hard_link_count(shared), 1u);
}

// Folders 2 000 deep, a file in each, removed on a thread with a 256 KB
// stack: the walk keeps its levels on its own stack, not the thread's.
TEST(DeleteDirectoryPosix, TwoThousandLevelsOnASmallStack) {
  constexpr int kDepth = 2000;
  ScratchDir scratch;
  fs::create_directories(scratch.path() / "top");
  int fd = open((scratch.path() / "top").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kDepth && fd >= 0; ++i) {
    const int file = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
    if (file >= 0) close(file);
    if (i + 1 == kDepth) break;
    mkdirat(fd, "d", 0755);
    const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  close(fd);
  ResetProgramState();
  g_arrDeletePaths = {scratch.Wide("top")};

  ASSERT_TRUE(RunOnSmallStack(256 * 1024, [] { RemoveConfiguredPaths(SystemFileSystem()); }));

  EXPECT_EQ(g_arrCommands, CStringArray{scratch.Wide("top") + u" deleted successfully."});
  EXPECT_FALSE(fs::exists(scratch.path() / "top"));
  ResetProgramState();
}

}  // namespace
