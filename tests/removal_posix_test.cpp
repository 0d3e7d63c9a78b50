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
#include "tests/support/forwarding_object.h"
#include "tests/support/scratch.h"
#include "tests/support/small_stack.h"

namespace fs = std::filesystem;

namespace {

const WString kFailedLine =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

// Opens a full path as a configured one; null when it is not opened.
std::unique_ptr<FileObject> Open(const WString& path) {
  OpenedPath opened = OpenConfiguredPath(SystemFileSystem(), path, WString());
  return std::move(opened.object);
}

int32_t OpenAndDelete(const WString& path) {
  const std::unique_ptr<FileObject> object = Open(path);
  return object ? DeletePath(*object) : 0;
}

int32_t OpenAndDeleteDirectory(const WString& path) {
  const std::unique_ptr<FileObject> object = Open(path);
  return object ? DeleteDirectory(*object) : 0;
}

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

    EXPECT_EQ(OpenAndDelete(scratch.Wide(c.configured)) != 0, c.result != 0);

    EXPECT_EQ(fs::is_symlink(scratch.path() / c.link), c.linkLeft);
    EXPECT_TRUE(fs::exists(outside.file));
  }
}

// A link is never listed: named itself it is opened as a link, which the
// folder operation does not enter; with the closing slash that would make
// the system follow it, it is not opened at all.
TEST(DeleteDirectoryPosix, LinkIsNeverListed) {
  for (const char* configured : {"link", "link/"}) {
    SCOPED_TRACE(configured);
    ScratchDir scratch;
    const Outside outside(scratch);
    fs::create_directory_symlink(outside.folder, scratch.path() / "link");

    const std::unique_ptr<FileObject> object = Open(scratch.Wide(configured));
    EXPECT_EQ(object != nullptr, configured == std::string("link"));
    if (object) {
      EXPECT_TRUE(object->Attributes().link);
      EXPECT_EQ(object->List(), nullptr);
      DeleteDirectory(*object);
    }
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

  EXPECT_EQ(OpenAndDeleteDirectory(scratch.Wide("root")), 1);
  EXPECT_FALSE(fs::exists(folder));
}

// Hands everything to the real file system, but swaps the folder `victim`
// for a link to `target` just before the walk opens it.
class SwappingFileSystem {
 public:
  SwappingFileSystem(fs::path victim, fs::path movedTo, fs::path target)
      : victim_(std::move(victim)), movedTo_(std::move(movedTo)), target_(std::move(target)) {}

  void BeforeOpening(const fs::path& folder) {
    if (folder != victim_) return;
    fs::rename(victim_, movedTo_);
    fs::create_directory_symlink(target_, victim_);
  }

  std::unique_ptr<FolderListing> Wrap(std::unique_ptr<FolderListing> real, const fs::path& folder);

 private:
  fs::path victim_, movedTo_, target_;
};

// The configured folder, opened; the swap may come before its listing.
class SwappingObject : public ForwardingObject {
 public:
  SwappingObject(SwappingFileSystem& owner, std::unique_ptr<FileObject> real, fs::path path)
      : ForwardingObject(std::move(real)), owner_(owner), path_(std::move(path)) {}
  std::unique_ptr<FolderListing> List() override {
    owner_.BeforeOpening(path_);
    return owner_.Wrap(real_->List(), path_);
  }

 private:
  SwappingFileSystem& owner_;
  fs::path path_;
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

    std::unique_ptr<FileObject> root = Open(scratch.Wide("root"));
    ASSERT_NE(root, nullptr);
    SwappingObject object(swapping, std::move(root), scratch.path() / "root");
    EXPECT_EQ(DeleteDirectory(object), 0);

    EXPECT_TRUE(fs::exists(outside.file));
    EXPECT_TRUE(fs::is_symlink(scratch.path() / c.victim));
    if (c.walkGoesOn) {
      EXPECT_FALSE(fs::exists(scratch.path() / "root/a.txt"));
      EXPECT_FALSE(fs::exists(scratch.path() / "root/z.txt"));
    }
  }
}

// For tests that make mounts in a child process with a private mount
// namespace: the child ends with kCannotMount after writing to `fd` which call
// failed and the system's reason; the parent reads it to say why it skipped.
constexpr int kCannotMount = 77;

[[noreturn]] void EndChildForMounts(int fd, const char* what) {
  const char* reason = std::strerror(errno);
  for (const char* text : {what, ": ", reason}) {
    ssize_t ignored = write(fd, text, std::strlen(text));
    (void)ignored;
  }
  _exit(kCannotMount);
}

std::string ReadMountFailure(int fd) {
  std::string error;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    error.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return "mounts in a private namespace are not available here" +
         std::string(geteuid() != 0 ? " (not root)" : " although this run is root") + ": " +
         error;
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

  enum Fault { kResult = 1, kTmpfsEmptied = 2, kOutsideEmptied = 4, kLeft = 8 };
  // What could not be done, and why, in the system's words.
  int why[2];
  ASSERT_EQ(pipe2(why, O_CLOEXEC), 0);
  const std::string tmpfs = (root / "deep/tmpfs").string();
  const std::string bind = (root / "bind").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const auto cannot = [&](const char* what) { EndChildForMounts(why[1], what); };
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
    if (OpenAndDeleteDirectory(scratch.Wide("root")) != 0) faults |= kResult;
    if (!fs::exists(root / "deep/tmpfs/held.txt")) faults |= kTmpfsEmptied;
    if (!fs::exists(root / "bind/keep.txt")) faults |= kOutsideEmptied;
    if (fs::exists(root / "a.txt") || fs::exists(root / "deep/b.txt")) faults |= kLeft;
    _exit(faults);
  }
  close(why[1]);
  // Root is not always what is missing: say what failed.
  const std::string missing = ReadMountFailure(why[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << missing;
  EXPECT_EQ(WEXITSTATUS(status) & kResult, 0) << "the configured folder was removed";
  EXPECT_EQ(WEXITSTATUS(status) & kTmpfsEmptied, 0) << "a mounted file system was emptied";
  EXPECT_EQ(WEXITSTATUS(status) & kOutsideEmptied, 0) << "a bind-mounted folder was emptied";
  EXPECT_EQ(WEXITSTATUS(status) & kLeft, 0) << "entries beside the mounts were left";
  EXPECT_TRUE(fs::exists(outside.file));
}

// A link in a folder above the configured name is followed only when root
// owns it (as /var/run -> /run): one that another account could have made
// gets the failure line, and neither it nor its target is touched. The
// links are made here and given to another owner, which needs root.
TEST(RemoveConfiguredPathsPosix, LinkAboveTheLastNameIsFollowedOnlyWhenRootOwnsIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a link another owner";
  struct Case {
    const char* name;
    const char* target;  // as the link holds it
    uid_t owner;
    bool followed;
  };
  const Case cases[] = {
      {"root's link, absolute", nullptr, 0, true},
      {"root's link, relative", "../target", 0, true},
      {"another account's link", nullptr, 65534, false},
      {"another account's link, relative", "../target", 65534, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    scratch.Write("target/sub/f.txt", "f");
    scratch.Write("target/keep.txt", "keep");
    fs::create_directories(scratch.path() / "work");
    const fs::path link = scratch.path() / "work/link";
    fs::create_directory_symlink(c.target != nullptr ? fs::path(c.target) : scratch.path() / "target",
                                 link);
    ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0);
    ResetProgramState();
    g_arrDeletePaths = {scratch.Wide("work/link/sub")};

    RemoveConfiguredPaths(SystemFileSystem());

    const WString suffix = c.followed ? u" deleted successfully." : kFailedLine;
    EXPECT_EQ(g_arrCommands, CStringArray{scratch.Wide("work/link/sub") + suffix});
    EXPECT_EQ(fs::exists(scratch.path() / "target/sub/f.txt"), !c.followed);
    EXPECT_TRUE(fs::exists(scratch.path() / "target/keep.txt"));
    EXPECT_TRUE(fs::is_symlink(link));
    ResetProgramState();
  }
}

// A configured folder that is the top of a mount is never emptied: neither a
// file system of its own (tmpfs) nor a bind mount, not even one of the
// folder above it, which shows the same files. The mounts are made in a
// child process with a private mount namespace, which needs root.
TEST(RemoveConfiguredPathsPosix, TopsOfMountsAreRefused) {
  ScratchDir scratch;
  scratch.Write("data/f.txt", "f");
  fs::create_directories(scratch.path() / "tmpfs");
  fs::create_directories(scratch.path() / "view");
  const fs::path tmpfs = scratch.path() / "tmpfs";
  const fs::path view = scratch.path() / "view";

  enum Fault { kLines = 1, kTmpfsEmptied = 2, kScratchEmptied = 4, kInside = 8 };
  int why[2];
  ASSERT_EQ(pipe2(why, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0) EndChildForMounts(why[1], "unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      EndChildForMounts(why[1], "making / private");
    }
    if (mount("none", tmpfs.c_str(), "tmpfs", 0, nullptr) != 0) {
      EndChildForMounts(why[1], "mounting a tmpfs");
    }
    if (mount(scratch.path().c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      EndChildForMounts(why[1], "a bind mount");
    }
    std::ofstream(tmpfs / "held.txt") << "held";
    std::ofstream(tmpfs / "inside.txt") << "inside";
    ResetProgramState();
    g_arrDeletePaths = {scratch.Wide("tmpfs"), scratch.Wide("view"), scratch.Wide("view/"),
                        scratch.Wide("tmpfs/inside.txt")};
    RemoveConfiguredPaths(SystemFileSystem());
    int faults = 0;
    if (g_arrCommands != CStringArray{scratch.Wide("tmpfs") + kFailedLine,
                                      scratch.Wide("view") + kFailedLine,
                                      scratch.Wide("view/") + kFailedLine,
                                      scratch.Wide("tmpfs/inside.txt") + u" deleted successfully."}) {
      faults |= kLines;
    }
    if (!fs::exists(tmpfs / "held.txt")) faults |= kTmpfsEmptied;
    if (!fs::exists(scratch.path() / "data/f.txt")) faults |= kScratchEmptied;
    if (fs::exists(tmpfs / "inside.txt")) faults |= kInside;
    _exit(faults);
  }
  close(why[1]);
  const std::string missing = ReadMountFailure(why[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << missing;
  EXPECT_EQ(WEXITSTATUS(status) & kLines, 0) << "a status line differs";
  EXPECT_EQ(WEXITSTATUS(status) & kTmpfsEmptied, 0) << "a mounted file system was emptied";
  EXPECT_EQ(WEXITSTATUS(status) & kScratchEmptied, 0) << "a bind mount's source was emptied";
  EXPECT_EQ(WEXITSTATUS(status) & kInside, 0) << "a file inside a mount was not deleted";
  EXPECT_TRUE(fs::exists(scratch.path() / "data/f.txt"));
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

  EXPECT_EQ(OpenAndDeleteDirectory(scratch.Wide("root")), 1);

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
