// The file system of Linux. Folders are walked with descriptors, as rm does:
// a sub-folder is opened relative to its parent's descriptor and never
// through a link, and entries are deleted relative to that descriptor. A
// folder mounted inside another is never entered either, as rm's
// --one-file-system does: its removal then fails, and what is mounted stays.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "sys/filesystem.h"
#include "sys/path_bytes_posix.h"

namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// "dir/" and "dir" name the same folder, but only without the closing
// slashes is a link in the last place seen as a link instead of followed.
AString WithoutClosingSlashes(AString path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Read-only is the program's own rule here: the kernel lets root delete a
// file without write permission, Windows refuses a read-only file to anyone.
PathAttributes FromMode(mode_t mode) {
  PathAttributes attributes;
  attributes.directory = S_ISDIR(mode);
  attributes.link = S_ISLNK(mode);
  attributes.readOnly = !attributes.link && (mode & S_IWUSR) == 0;
  return attributes;
}

// Where an open folder lives: its device and, where the kernel tells it,
// its mount. A bind mount shares the device of its source but not the mount.
struct Placement {
  dev_t device = 0;
  uint64_t mount = 0;
  bool mountKnown = false;
};

bool PlacementOf(int fd, Placement& placement) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  placement.device = st.st_dev;
  struct statx sx;
  placement.mountKnown = statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0 &&
                         (sx.stx_mask & STATX_MNT_ID) != 0;
  placement.mount = placement.mountKnown ? sx.stx_mnt_id : 0;
  return true;
}

bool SamePlace(const Placement& a, const Placement& b) {
  if (a.device != b.device) return false;
  return !a.mountKnown || !b.mountKnown || a.mount == b.mount;
}

// Takes the descriptor of an open folder; closes it when no listing results.
// With `parent`, a folder that lives elsewhere than its parent gives none.
std::unique_ptr<FolderListing> ListDescriptor(int fd, const Placement* parent = nullptr);

class PosixListing : public FolderListing {
 public:
  PosixListing(DIR* dir, const Placement& placement)
      : dir_(dir), fd_(dirfd(dir)), placement_(placement) {}
  ~PosixListing() override { closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(FolderEntry& entry) override {
    const dirent* e = readdir(dir_);
    if (e == nullptr) return false;
    markCleared_ = false;
    name_ = e->d_name;
    entry.name = PathFromBytes(name_);
    known_ = fstatat(fd_, name_.c_str(), &stat_, AT_SYMLINK_NOFOLLOW) == 0;
    if (known_) {
      entry.attributes = FromMode(stat_.st_mode);
    } else {  // gone meanwhile: what the listing said is all there is
      entry.attributes = PathAttributes();
      entry.attributes.directory = e->d_type == DT_DIR;
      entry.attributes.link = e->d_type == DT_LNK;
    }
    return true;
  }

  std::unique_ptr<FolderListing> OpenSubfolder() override {
    return ListDescriptor(openat(fd_, name_.c_str(), kOpenFolderFlags), &placement_);
  }

  // The entry's mode as listed serves the read-only rule: one status call
  // per entry, not three, keeps a large tree's removal close to rm's speed.
  bool DeleteEntry() override {
    if (known_ && FromMode(stat_.st_mode).readOnly && !markCleared_) return false;
    return unlinkat(fd_, name_.c_str(), 0) == 0;
  }

  void ResetEntryAttributes() override {
    if (!known_ || !FromMode(stat_.st_mode).readOnly) return;
    // The mode belongs to the file, not to this name: with other names
    // (hard links, perhaps outside) it stays, and only this name goes.
    if (stat_.st_nlink > 1) {
      markCleared_ = true;
      return;
    }
    const mode_t mode = (stat_.st_mode & 07777) | S_IWUSR;
    // Refuses a link that took the entry's place since, instead of following it.
    if (fchmodat(fd_, name_.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0) {
      stat_.st_mode = (stat_.st_mode & ~mode_t(07777)) | mode;
    }
  }

  bool RemoveSubfolder() override { return unlinkat(fd_, name_.c_str(), AT_REMOVEDIR) == 0; }

 private:
  DIR* dir_;
  int fd_;
  AString name_;  // the current entry's own bytes, whatever their encoding
  Placement placement_;
  struct stat stat_ = {};
  bool known_ = false;        // stat_ holds the current entry's status
  bool markCleared_ = false;  // the read-only rule no longer holds the entry
};

std::unique_ptr<FolderListing> ListDescriptor(int fd, const Placement* parent) {
  if (fd < 0) return nullptr;
  Placement placement;
  if (!PlacementOf(fd, placement) || (parent != nullptr && !SamePlace(placement, *parent))) {
    close(fd);
    return nullptr;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixListing>(dir, placement);
}

// A walk holds one descriptor per level it has reached: the soft limit on
// descriptors (often 1 024) is raised to the hard one, once, so that the
// depth of a tree is bounded by that and by memory.
void RaiseDescriptorLimit() {
  static const bool raised = [] {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return false;
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }();
  (void)raised;
}

// The current folder, as the program's wide text; none when it is gone.
std::optional<WString> CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  // A folder that is no longer reachable from the root shows as
  // "(unreachable)/...": no full path can be built on it.
  if (buffer[0] != '/') return std::nullopt;
  return PathFromBytes(buffer.data());
}

class PosixFileSystem : public FileSystem {
 public:
  PathSyntax Syntax() const override { return PathSyntax::kPosix; }

  std::optional<WString> FullPath(const WString& path) override {
    if (!path.empty() && path[0] == u'/') return ResolvePosixPath(path, u"/");
    const std::optional<WString> current = CurrentFolder();
    if (!current) return std::nullopt;
    return ResolvePosixPath(path, *current);
  }

  bool IgnoresNameCase() const override { return false; }

  bool PathExists(const WString& path) override {
    struct stat st;
    return lstat(PathToBytes(path).c_str(), &st) == 0;
  }

  std::optional<PathAttributes> AttributesOf(const WString& path) override {
    struct stat st;
    if (lstat(WithoutClosingSlashes(PathToBytes(path)).c_str(), &st) != 0) return std::nullopt;
    return FromMode(st.st_mode);
  }

  bool RemoveFile(const WString& path) override {
    const AString native = PathToBytes(path);
    struct stat st;
    if (lstat(native.c_str(), &st) == 0 && FromMode(st.st_mode).readOnly) return false;
    return unlink(native.c_str()) == 0;
  }

  std::unique_ptr<FolderListing> OpenFolder(const WString& path) override {
    RaiseDescriptorLimit();
    return ListDescriptor(open(WithoutClosingSlashes(PathToBytes(path)).c_str(), kOpenFolderFlags));
  }

  bool RemoveFolder(const WString& path) override { return rmdir(PathToBytes(path).c_str()) == 0; }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}
