// The file system of Linux. Folders are walked with descriptors, as rm does:
// a sub-folder is opened relative to its parent's descriptor and never
// through a link, and entries are deleted relative to that descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Takes the descriptor of an open folder; closes it when no listing results.
std::unique_ptr<FolderListing> ListDescriptor(int fd);

class PosixListing : public FolderListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir), fd_(dirfd(dir)) {}
  ~PosixListing() override { closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(FolderEntry& entry) override {
    const dirent* e = readdir(dir_);
    if (e == nullptr) return false;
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
    return ListDescriptor(openat(fd_, name_.c_str(), kOpenFolderFlags));
  }

  // The entry's mode as listed serves the read-only rule: one status call
  // per entry, not three, keeps a large tree's removal close to rm's speed.
  bool DeleteEntry() override {
    if (known_ && FromMode(stat_.st_mode).readOnly) return false;
    return unlinkat(fd_, name_.c_str(), 0) == 0;
  }

  void ResetEntryAttributes() override {
    if (!known_ || !FromMode(stat_.st_mode).readOnly) return;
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
  struct stat stat_ = {};
  bool known_ = false;  // stat_ holds the current entry's status
};

std::unique_ptr<FolderListing> ListDescriptor(int fd) {
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixListing>(dir);
}

class PosixFileSystem : public FileSystem {
 public:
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
    return ListDescriptor(open(WithoutClosingSlashes(PathToBytes(path)).c_str(), kOpenFolderFlags));
  }

  bool RemoveFolder(const WString& path) override { return rmdir(PathToBytes(path).c_str()) == 0; }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}
