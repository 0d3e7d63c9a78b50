// The file system of Windows: paths are passed on unchanged, and an entry
// of a listing is reached by its full path, folder + "\\" + name.
#include <windows.h>
#include <shlwapi.h>

#include "sys/filesystem.h"

namespace {

const wchar_t* Wide(const WString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

PathAttributes FromBits(DWORD bits) {
  PathAttributes attributes;
  attributes.directory = (bits & FILE_ATTRIBUTE_DIRECTORY) != 0;
  attributes.readOnly = (bits & FILE_ATTRIBUTE_READONLY) != 0;
  attributes.link = (bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return attributes;
}

bool IsLink(const WString& path) {
  const DWORD bits = GetFileAttributesW(Wide(path));
  return bits != INVALID_FILE_ATTRIBUTES && (bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::unique_ptr<FolderListing> ListFolder(const WString& folder);

class Win32Listing : public FolderListing {
 public:
  Win32Listing(const WString& folder, HANDLE find, const WIN32_FIND_DATAW& first)
      : folder_(folder), find_(find), data_(first) {}
  ~Win32Listing() override { FindClose(find_); }
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;

  bool Next(FolderEntry& entry) override {
    // The first entry came with the start of the search.
    if (!firstPending_ && !FindNextFileW(find_, &data_)) return false;
    firstPending_ = false;
    entry.name = reinterpret_cast<const char16_t*>(data_.cFileName);
    entry.attributes = FromBits(data_.dwFileAttributes);
    path_ = folder_ + u"\\" + entry.name;
    return true;
  }

  std::unique_ptr<FolderListing> OpenSubfolder() override {
    if (CurrentIsLink()) return nullptr;
    return ListFolder(path_);
  }

  bool DeleteEntry() override { return DeleteFileW(Wide(path_)) != 0; }

  void ResetEntryAttributes() override {
    if (!CurrentIsLink()) SetFileAttributesW(Wide(path_), FILE_ATTRIBUTE_NORMAL);
  }

  bool RemoveSubfolder() override { return RemoveDirectoryW(Wide(path_)) != 0; }

 private:
  bool CurrentIsLink() const { return (data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

  WString folder_;
  HANDLE find_;
  WIN32_FIND_DATAW data_;
  bool firstPending_ = true;
  WString path_;  // full path of the current entry
};

std::unique_ptr<FolderListing> ListFolder(const WString& folder) {
  const WString pattern = folder + u"\\*.*";
  // Like the framework's folder search, a pattern of MAX_PATH characters or
  // more lists nothing, even where the system would take it.
  if (pattern.size() >= MAX_PATH) return nullptr;
  WIN32_FIND_DATAW first;
  const HANDLE find = FindFirstFileW(Wide(pattern), &first);
  if (find == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32Listing>(folder, find, first);
}

class Win32FileSystem : public FileSystem {
 public:
  bool IgnoresNameCase() const override { return true; }

  bool PathExists(const WString& path) override { return PathFileExistsW(Wide(path)) != FALSE; }

  std::optional<PathAttributes> AttributesOf(const WString& path) override {
    const DWORD bits = GetFileAttributesW(Wide(path));
    if (bits == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return FromBits(bits);
  }

  bool RemoveFile(const WString& path) override { return DeleteFileW(Wide(path)) != 0; }

  std::unique_ptr<FolderListing> OpenFolder(const WString& path) override {
    // A search below a junction would list its target's entries.
    if (IsLink(path)) return nullptr;
    return ListFolder(path);
  }

  bool RemoveFolder(const WString& path) override { return RemoveDirectoryW(Wide(path)) != 0; }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}
