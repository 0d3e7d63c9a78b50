// The file system of Linux. A configured path is opened one name at a time
// from "/" with O_PATH and O_NOFOLLOW, each name relative to the folder
// before it. Folders are walked with descriptors, as rm does:
// a sub-folder is opened relative to its parent's descriptor and never
// through a link, and entries are deleted relative to that descriptor. A
// folder mounted inside another is never entered either, as rm's
// --one-file-system does: its removal then fails, and what is mounted stays.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "sys/filesystem.h"
#include "sys/path_bytes_posix.h"

namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

// Opens a name itself, never through a link, for no more than finding it,
// looking at it and opening what is below it.
constexpr int kOpenNameFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// An open descriptor, closed with the last object that holds it.
struct Descriptor {
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

bool StatusOf(int fd, struct statx& sx) {
  return statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW,
               STATX_BASIC_STATS | STATX_MNT_ID, &sx) == 0;
}

mode_t ModeOf(const struct statx& sx) { return sx.stx_mode; }

// Whether `sx` is the root of a mount: the kernel says so, or it lives on
// another mount or device than the folder it was opened from.
bool IsMountRoot(const struct statx& sx, const struct statx& parent) {
  if ((sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) {
    return true;
  }
  if ((sx.stx_mask & STATX_MNT_ID) != 0 && (parent.stx_mask & STATX_MNT_ID) != 0 &&
      sx.stx_mnt_id != parent.stx_mnt_id) {
    return true;
  }
  return sx.stx_dev_major != parent.stx_dev_major || sx.stx_dev_minor != parent.stx_dev_minor;
}

// A file, folder or link opened with O_PATH, with the folder it was opened
// from and its name there (the top, "/", has neither).
class PosixObject : public FileObject {
 public:
  PosixObject(std::shared_ptr<Descriptor> self, std::shared_ptr<Descriptor> parent, AString name,
              const struct statx& status, bool top)
      : self_(std::move(self)),
        parent_(std::move(parent)),
        name_(std::move(name)),
        status_(status),
        top_(top) {}

  PathAttributes Attributes() override { return FromMode(ModeOf(status_)); }
  bool LeadsElsewhere() override { return S_ISLNK(ModeOf(status_)); }
  bool OwnedByAdministrators() override { return status_.stx_uid == 0; }
  bool IsTop() override { return top_; }

  std::optional<WString> LinkTarget() override {
    if (!S_ISLNK(ModeOf(status_))) return std::nullopt;
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = readlinkat(self_->fd, "", buffer.data(), buffer.size());
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::nullopt;
    return PathFromBytes(std::string_view(buffer.data(), static_cast<size_t>(length)));
  }

  OpenStatus OpenChild(const WString& name, std::unique_ptr<FileObject>& child) override {
    AString bytes = PathToBytes(name);
    const int fd = openat(self_->fd, bytes.c_str(), kOpenNameFlags);
    if (fd < 0) {
      return errno == ENOENT || errno == ENOTDIR ? OpenStatus::kMissing : OpenStatus::kFailed;
    }
    auto opened = std::make_shared<Descriptor>(fd);
    struct statx sx;
    if (!StatusOf(fd, sx)) return OpenStatus::kFailed;
    const bool top = !S_ISLNK(sx.stx_mode) && IsMountRoot(sx, status_);
    child = std::make_unique<PosixObject>(std::move(opened), self_, std::move(bytes), sx, top);
    return OpenStatus::kOpened;
  }

  std::unique_ptr<FolderListing> List() override {
    if (!S_ISDIR(ModeOf(status_))) return nullptr;
    RaiseDescriptorLimit();
    // "." of the folder held: the very folder that was opened by name.
    return ListDescriptor(openat(self_->fd, ".", kOpenFolderFlags));
  }

  bool Remove() override {
    if (!parent_) return false;
    const PathAttributes attributes = Attributes();
    if (attributes.readOnly && !attributes.directory) return false;
    // Only while the name still stands for the object that was opened.
    struct stat now;
    if (fstatat(parent_->fd, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        now.st_ino != status_.stx_ino || major(now.st_dev) != status_.stx_dev_major ||
        minor(now.st_dev) != status_.stx_dev_minor) {
      return false;
    }
    const int flags = attributes.directory && !attributes.link ? AT_REMOVEDIR : 0;
    return unlinkat(parent_->fd, name_.c_str(), flags) == 0;
  }

 private:
  std::shared_ptr<Descriptor> self_;
  std::shared_ptr<Descriptor> parent_;
  AString name_;
  struct statx status_;
  bool top_;
};

class PosixFileSystem : public FileSystem {
 public:
  PathSyntax Syntax() const override { return PathSyntax::kPosix; }

  // Worked out on the text alone; the working folder is never used, so a
  // relative path has none.
  std::optional<WString> FullPath(const WString& path) override {
    if (path.empty() || path[0] != u'/') return std::nullopt;
    return ResolvePosixPath(path, u"/");
  }

  bool IgnoresNameCase() const override { return false; }

  bool PathExists(const WString& path) override {
    struct stat st;
    return lstat(PathToBytes(path).c_str(), &st) == 0;
  }

  OpenStatus OpenTop(const WString& top, std::unique_ptr<FileObject>& object) override {
    if (top != u"/") return OpenStatus::kFailed;
    const int fd = open("/", kOpenNameFlags | O_DIRECTORY);
    if (fd < 0) return OpenStatus::kFailed;
    auto opened = std::make_shared<Descriptor>(fd);
    struct statx sx;
    if (!StatusOf(fd, sx)) return OpenStatus::kFailed;
    object = std::make_unique<PosixObject>(std::move(opened), nullptr, AString(), sx, true);
    return OpenStatus::kOpened;
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}
