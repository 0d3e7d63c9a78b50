// The file system of Windows, walked by handles: each folder is opened
// without following a reparse point, each entry is opened relative to its
// folder's handle, and what an entry is (file, folder or link) is read from
// the handle that was opened, not from its name. Attributes are reset and
// entries deleted through their handles. So a folder that is swapped for a
// junction while the walk runs cannot lead the walk to the junction's
// target: the walk never opens anything by a path below the configured one.
#include <windows.h>
#include <shlwapi.h>

#include <vector>

#include "sys/filesystem.h"

namespace {

const wchar_t* Wide(const WString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// The native open call and its structures, declared under names of our own:
// not every SDK's headers carry them.
struct NativeName {
  USHORT length;  // in bytes
  USHORT maximumLength;
  PWSTR buffer;
};
struct NativeObjectAttributes {
  ULONG length;
  HANDLE rootDirectory;
  NativeName* objectName;
  ULONG attributes;
  PVOID securityDescriptor;
  PVOID securityQualityOfService;
};
struct NativeIoStatus {
  union {
    LONG status;
    PVOID pointer;
  } result;
  ULONG_PTR information;
};
using NtCreateFileProc = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, NativeObjectAttributes*,
                                      NativeIoStatus*, PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG,
                                      PVOID, ULONG);
constexpr ULONG kNativeOpenExisting = 1;  // FILE_OPEN
constexpr ULONG kNativeDirectoryFile = 0x00000001;
constexpr ULONG kNativeSynchronousIo = 0x00000020;  // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG kNativeNonDirectoryFile = 0x00000040;
constexpr ULONG kNativeBackupIntent = 0x00004000;
constexpr ULONG kNativeOpenReparsePoint = 0x00200000;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

NtCreateFileProc NativeCreateFile() {
  static const NtCreateFileProc proc = reinterpret_cast<NtCreateFileProc>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
  return proc;
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() {
    if (ok()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

PathAttributes FromBits(DWORD bits) {
  PathAttributes attributes;
  attributes.directory = (bits & FILE_ATTRIBUTE_DIRECTORY) != 0;
  attributes.readOnly = (bits & FILE_ATTRIBUTE_READONLY) != 0;
  attributes.link = (bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return attributes;
}

// What the opened handle is.
std::optional<PathAttributes> KindOf(const Handle& handle) {
  FILE_ATTRIBUTE_TAG_INFO info = {};
  if (!handle.ok() ||
      !GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return std::nullopt;
  }
  return FromBits(info.FileAttributes);
}

// Opens a path itself: a reparse point is opened, not followed.
HANDLE OpenPath(const WString& path, DWORD access) {
  return CreateFileW(Wide(path), access, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opens the entry `name` of the open folder `folder` itself, never through a
// reparse point. `kind` narrows it to a folder or to anything else.
HANDLE OpenEntry(HANDLE folder, const WString& name, ACCESS_MASK access, ULONG kind) {
  const NtCreateFileProc create = NativeCreateFile();
  if (create == nullptr || name.empty() || name.size() > 0x7FFF) return INVALID_HANDLE_VALUE;
  NativeName native = {static_cast<USHORT>(name.size() * sizeof(char16_t)),
                       static_cast<USHORT>(name.size() * sizeof(char16_t)),
                       const_cast<PWSTR>(Wide(name))};
  NativeObjectAttributes object = {sizeof object, folder, &native, 0, nullptr, nullptr};
  NativeIoStatus io = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  const LONG status =
      create(&handle, access | SYNCHRONIZE, &object, &io, nullptr, 0, kShareAll,
             kNativeOpenExisting,
             kind | kNativeSynchronousIo | kNativeBackupIntent | kNativeOpenReparsePoint, nullptr,
             0);
  return status >= 0 ? handle : INVALID_HANDLE_VALUE;
}

// Marks what the handle names for deletion; it goes when the handle closes.
// Refused for a read-only file and for a folder that is not empty.
bool DeleteThrough(const Handle& handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  return handle.ok() && SetFileInformationByHandle(handle.get(), FileDispositionInfo,
                                                   &disposition, sizeof disposition) != FALSE;
}

// Like the framework's folder search, a listing pattern (the folder path and
// "\\*.*") of MAX_PATH characters or more lists nothing, even where the
// system would take it.
bool PatternTooLong(const WString& folder) { return folder.size() + 4 >= MAX_PATH; }

// Takes an open folder handle; none when it is not a plain folder.
std::unique_ptr<FolderListing> ListHandle(HANDLE folder, const WString& path);

class HandleListing : public FolderListing {
 public:
  HandleListing(HANDLE folder, const WString& path) : folder_(folder), path_(path) {}

  bool Next(FolderEntry& entry) override {
    if (offset_ == kEmpty && !Fill()) return false;
    const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(
        reinterpret_cast<const BYTE*>(buffer_.data()) + offset_);
    name_.assign(reinterpret_cast<const char16_t*>(info->FileName),
                 info->FileNameLength / sizeof(char16_t));
    attributes_ = FromBits(info->FileAttributes);
    offset_ = info->NextEntryOffset == 0 ? kEmpty : offset_ + info->NextEntryOffset;
    entry.name = name_;
    entry.attributes = attributes_;
    return true;
  }

  std::unique_ptr<FolderListing> OpenSubfolder() override {
    const WString path = path_ + u"\\" + name_;
    if (attributes_.link || PatternTooLong(path)) return nullptr;
    return ListHandle(OpenEntry(folder_.get(), name_, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                kNativeDirectoryFile),
                      path);
  }

  bool DeleteEntry() override {
    const Handle entry(
        OpenEntry(folder_.get(), name_, DELETE | FILE_READ_ATTRIBUTES, kNativeNonDirectoryFile));
    return DeleteThrough(entry);
  }

  void ResetEntryAttributes() override {
    if (attributes_.link) return;
    const Handle entry(OpenEntry(folder_.get(), name_, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                 kNativeNonDirectoryFile));
    // A link that took the file's place since keeps its marks.
    const std::optional<PathAttributes> kind = KindOf(entry);
    if (!kind || kind->link) return;
    FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof basic);
  }

  bool RemoveSubfolder() override {
    const Handle entry(
        OpenEntry(folder_.get(), name_, DELETE | FILE_READ_ATTRIBUTES, kNativeDirectoryFile));
    return DeleteThrough(entry);
  }

 private:
  static constexpr size_t kEmpty = static_cast<size_t>(-1);

  // Reads the next batch of entries; false when there are no more.
  bool Fill() {
    if (buffer_.empty()) buffer_.resize(64 * 1024 / sizeof(LONGLONG));
    const FILE_INFO_BY_HANDLE_CLASS what =
        restart_ ? FileIdBothDirectoryRestartInfo : FileIdBothDirectoryInfo;
    restart_ = false;
    if (!GetFileInformationByHandleEx(folder_.get(), what, buffer_.data(),
                                      static_cast<DWORD>(buffer_.size() * sizeof(LONGLONG)))) {
      return false;
    }
    offset_ = 0;
    return true;
  }

  Handle folder_;
  WString path_;  // the folder's full path, for the length of its pattern
  std::vector<LONGLONG> buffer_;  // 8-byte aligned, as the entries need
  size_t offset_ = kEmpty;        // of the next entry in buffer_
  bool restart_ = true;
  WString name_;  // the current entry
  PathAttributes attributes_;
};

std::unique_ptr<FolderListing> ListHandle(HANDLE folder, const WString& path) {
  Handle handle(folder);
  const std::optional<PathAttributes> kind = KindOf(handle);
  if (!kind || !kind->directory || kind->link) return nullptr;
  return std::make_unique<HandleListing>(handle.release(), path);
}

class Win32FileSystem : public FileSystem {
 public:
  PathSyntax Syntax() const override { return PathSyntax::kWindows; }

  std::optional<WString> FullPath(const WString& path) override {
    const DWORD size = GetFullPathNameW(Wide(path), 0, nullptr, nullptr);
    if (size == 0) return std::nullopt;
    std::vector<wchar_t> buffer(size);
    const DWORD length = GetFullPathNameW(Wide(path), size, buffer.data(), nullptr);
    if (length == 0 || length >= size) return std::nullopt;
    return WString(reinterpret_cast<const char16_t*>(buffer.data()), length);
  }

  bool IgnoresNameCase() const override { return true; }

  bool PathExists(const WString& path) override { return PathFileExistsW(Wide(path)) != FALSE; }

  std::optional<PathAttributes> AttributesOf(const WString& path) override {
    const Handle handle(OpenPath(path, FILE_READ_ATTRIBUTES));
    if (std::optional<PathAttributes> kind = KindOf(handle)) return kind;
    // Not to be opened (no rights to it): what its folder says of it.
    const DWORD bits = GetFileAttributesW(Wide(path));
    if (bits == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return FromBits(bits);
  }

  bool RemoveFile(const WString& path) override {
    const Handle handle(OpenPath(path, DELETE | FILE_READ_ATTRIBUTES));
    const std::optional<PathAttributes> kind = KindOf(handle);
    if (!kind || (kind->directory && !kind->link)) return false;
    return DeleteThrough(handle);
  }

  std::unique_ptr<FolderListing> OpenFolder(const WString& path) override {
    if (PatternTooLong(path)) return nullptr;
    return ListHandle(OpenPath(path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE),
                      path);
  }

  bool RemoveFolder(const WString& path) override {
    const Handle handle(OpenPath(path, DELETE | FILE_READ_ATTRIBUTES));
    const std::optional<PathAttributes> kind = KindOf(handle);
    if (!kind || !kind->directory) return false;
    return DeleteThrough(handle);
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}
