// The file system of Windows, walked by handles. A configured path is opened
// from its drive or share down, one name at a time relative to the folder
// before it, each name itself and never through a reparse point; a link is
// also looked for in the folder's listing, where Wine alone shows a Unix
// symbolic link. Below the configured folder, each folder is opened
// without following a reparse point, each entry is opened relative to its
// folder's handle, and what an entry is (file, folder or link) is read from
// the handle that was opened, not from its name. Attributes are reset and
// entries deleted through their handles. So a folder that is swapped for a
// junction while the walk runs cannot lead the walk to the junction's
// target: the walk never opens anything by a path below the configured one.
#include <windows.h>
#include <aclapi.h>
#include <shlwapi.h>
#include <winioctl.h>

#include <cstring>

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
using NtQueryDirectoryFileProc = LONG(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, NativeIoStatus*, PVOID,
                                              ULONG, int, BOOLEAN, NativeName*, BOOLEAN);
constexpr int kNativeIdBothDirectoryInformation = 37;  // FILE_ID_BOTH_DIR_INFO's layout
constexpr LONG kStatusNameNotFound = static_cast<LONG>(0xC0000034);
constexpr LONG kStatusPathNotFound = static_cast<LONG>(0xC000003A);
constexpr LONG kStatusNotADirectory = static_cast<LONG>(0xC0000103);
constexpr LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);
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

NtQueryDirectoryFileProc NativeQueryDirectory() {
  static const NtQueryDirectoryFileProc proc =
      reinterpret_cast<NtQueryDirectoryFileProc>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryDirectoryFile")));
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

// Opens the entry `name` of the open folder `folder` itself, never through a
// reparse point; with an empty name, opens again what `folder` is. `kind`
// narrows it to a folder or to anything else. `status` gets the system's
// answer.
HANDLE OpenRelative(HANDLE folder, const WString& name, ACCESS_MASK access, ULONG kind,
                    LONG& status) {
  const NtCreateFileProc create = NativeCreateFile();
  status = kStatusAccessDenied;
  if (create == nullptr || name.size() > 0x7FFF) return INVALID_HANDLE_VALUE;
  NativeName native = {static_cast<USHORT>(name.size() * sizeof(char16_t)),
                       static_cast<USHORT>(name.size() * sizeof(char16_t)),
                       name.empty() ? nullptr : const_cast<PWSTR>(Wide(name))};
  NativeObjectAttributes object = {sizeof object, folder, &native, 0, nullptr, nullptr};
  NativeIoStatus io = {};
  HANDLE handle = INVALID_HANDLE_VALUE;
  status = create(&handle, access | SYNCHRONIZE, &object, &io, nullptr, 0, kShareAll,
                  kNativeOpenExisting,
                  kind | kNativeSynchronousIo | kNativeBackupIntent | kNativeOpenReparsePoint,
                  nullptr, 0);
  return status >= 0 ? handle : INVALID_HANDLE_VALUE;
}

HANDLE OpenEntry(HANDLE folder, const WString& name, ACCESS_MASK access, ULONG kind) {
  if (name.empty()) return INVALID_HANDLE_VALUE;
  LONG status = 0;
  return OpenRelative(folder, name, access, kind, status);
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

bool IsNotFound(LONG status) {
  return status == kStatusNameNotFound || status == kStatusPathNotFound ||
         status == kStatusNotADirectory;
}

// The reparse data that a link holds, in the layout the system gives it.
struct LinkData {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset;  // in bytes, from the start of the names
  USHORT substituteLength;
  USHORT printOffset;
  USHORT printLength;
};
constexpr ULONG kSymbolicLinkRelative = 1;  // SYMLINK_FLAG_RELATIVE

// TrustedInstaller's service account, NT SERVICE\TrustedInstaller.
bool IsTrustedInstaller(PSID sid) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID installer = nullptr;
  if (!AllocateAndInitializeSid(&nt, 6, 80, 956008885, 3418522649u, 1831038044, 1853292631,
                                2271478464u, 0, 0, &installer)) {
    return false;
  }
  const bool same = EqualSid(sid, installer) != FALSE;
  FreeSid(installer);
  return same;
}

// A file, folder or link opened itself, with its path as it was reached (for
// the length of a listing's pattern).
class Win32Object : public FileObject {
 public:
  Win32Object(HANDLE handle, WString path, DWORD listedBits, ULONG listedTag)
      : handle_(handle), path_(std::move(path)) {
    FILE_ATTRIBUTE_TAG_INFO info = {};
    if (GetFileInformationByHandleEx(handle_.get(), FileAttributeTagInfo, &info, sizeof info)) {
      bits_ = info.FileAttributes;
      tag_ = info.ReparseTag;
    }
    // Wine opens a Unix symbolic link's target whatever is asked and shows
    // the link only in the folder's listing: the listing has its say too.
    if ((listedBits & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      bits_ = (bits_ & ~DWORD(FILE_ATTRIBUTE_DIRECTORY)) | FILE_ATTRIBUTE_REPARSE_POINT |
              (listedBits & FILE_ATTRIBUTE_DIRECTORY);
      if (tag_ == 0) tag_ = listedTag;
    }
  }

  PathAttributes Attributes() override { return FromBits(bits_); }

  bool LeadsElsewhere() override {
    // A tag of 0 (Wine's for a Unix link) is taken for a link too.
    return (bits_ & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           (tag_ == 0 || IsReparseTagNameSurrogate(tag_));
  }

  bool OwnedByAdministrators() override {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle_.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                        nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
      return false;
    }
    const bool trusted = owner != nullptr && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                              IsWellKnownSid(owner, WinLocalSystemSid) ||
                                              IsTrustedInstaller(owner));
    LocalFree(descriptor);
    return trusted;
  }

  bool IsTop() override {
    std::vector<LONGLONG> buffer(1024);
    auto* name = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
    if (!GetFileInformationByHandleEx(handle_.get(), FileNameInfo, name,
                                      static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
      return true;  // what cannot be placed is not emptied
    }
    const WString path(reinterpret_cast<const char16_t*>(name->FileName),
                       name->FileNameLength / sizeof(char16_t));
    size_t names = 0;
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] != u'\\' && (i == 0 || path[i - 1] == u'\\')) ++names;
    }
    // On a share the name starts with the server and the share.
    FILE_REMOTE_PROTOCOL_INFO remote = {};
    const bool onShare = GetFileInformationByHandleEx(handle_.get(), FileRemoteProtocolInfo,
                                                      &remote, sizeof remote) != FALSE;
    return names <= (onShare ? 2u : 0u);
  }

  std::optional<WString> LinkTarget() override {
    std::vector<LONGLONG> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE / sizeof(LONGLONG));
    DWORD size = 0;
    if (!DeviceIoControl(handle_.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)), &size, nullptr) ||
        size < sizeof(LinkData)) {
      return std::nullopt;
    }
    const auto* data = reinterpret_cast<const LinkData*>(buffer.data());
    const BYTE* names = reinterpret_cast<const BYTE*>(data + 1);
    bool relative = false;
    if (data->tag == IO_REPARSE_TAG_SYMLINK) {
      ULONG flags = 0;
      std::memcpy(&flags, names, sizeof flags);
      relative = (flags & kSymbolicLinkRelative) != 0;
      names += sizeof flags;
    } else if (data->tag != IO_REPARSE_TAG_MOUNT_POINT) {
      return std::nullopt;
    }
    const size_t end = static_cast<size_t>(names - reinterpret_cast<const BYTE*>(buffer.data())) +
                       data->substituteOffset + data->substituteLength;
    if (end > size) return std::nullopt;
    WString target(data->substituteLength / sizeof(char16_t), u'\0');
    std::memcpy(&target[0], names + data->substituteOffset, data->substituteLength);
    // A relative target never starts at a separator: one that does is the
    // system's own form, as an absolute one is.
    if (relative && !target.empty() && target[0] == u'\\') return std::nullopt;
    return target;
  }

  OpenStatus OpenChild(const WString& name, std::unique_ptr<FileObject>& child) override {
    LONG status = 0;
    HANDLE handle = OpenRelative(handle_.get(), name, FILE_READ_ATTRIBUTES | READ_CONTROL, 0,
                                 status);
    if (status == kStatusAccessDenied) {
      handle = OpenRelative(handle_.get(), name, FILE_READ_ATTRIBUTES, 0, status);
    }
    if (handle == INVALID_HANDLE_VALUE) {
      return IsNotFound(status) ? OpenStatus::kMissing : OpenStatus::kFailed;
    }
    DWORD listedBits = 0;
    ULONG listedTag = 0;
    ListedAs(name, listedBits, listedTag);
    const WString separator = !path_.empty() && path_.back() == u'\\' ? u"" : u"\\";
    child = std::make_unique<Win32Object>(handle, path_ + separator + name, listedBits, listedTag);
    return OpenStatus::kOpened;
  }

  std::unique_ptr<FolderListing> List() override {
    const PathAttributes attributes = Attributes();
    if (!attributes.directory || attributes.link || PatternTooLong(path_)) return nullptr;
    LONG status = 0;
    return ListHandle(OpenRelative(handle_.get(), WString(),
                                   FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                   kNativeDirectoryFile, status),
                      path_);
  }

  bool Remove() override {
    LONG status = 0;
    const Handle handle(
        OpenRelative(handle_.get(), WString(), DELETE | FILE_READ_ATTRIBUTES, 0, status));
    return DeleteThrough(handle);
  }

 private:
  // What this folder's listing says of its entry `name`; nothing when it
  // cannot be listed.
  void ListedAs(const WString& name, DWORD& bits, ULONG& tag) {
    const NtQueryDirectoryFileProc query = NativeQueryDirectory();
    if (query == nullptr) return;
    // A listing keeps the first name it was asked for: a new one each time.
    LONG status = 0;
    const Handle listing(OpenRelative(handle_.get(), WString(), FILE_LIST_DIRECTORY,
                                      kNativeDirectoryFile, status));
    if (!listing.ok()) return;
    std::vector<LONGLONG> buffer(
        (sizeof(FILE_ID_BOTH_DIR_INFO) + 0x10000) / sizeof(LONGLONG) + 1);
    NativeName native = {static_cast<USHORT>(name.size() * sizeof(char16_t)),
                         static_cast<USHORT>(name.size() * sizeof(char16_t)),
                         const_cast<PWSTR>(Wide(name))};
    NativeIoStatus io = {};
    if (query(listing.get(), nullptr, nullptr, nullptr, &io, buffer.data(),
              static_cast<ULONG>(buffer.size() * sizeof(LONGLONG)),
              kNativeIdBothDirectoryInformation, TRUE, &native, TRUE) < 0) {
      return;
    }
    const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data());
    bits = info->FileAttributes;
    // For a reparse point the listing gives its tag where extended
    // attributes' size would stand.
    if ((bits & FILE_ATTRIBUTE_REPARSE_POINT) != 0) tag = info->EaSize;
  }

  Handle handle_;
  WString path_;
  DWORD bits_ = 0;
  ULONG tag_ = 0;
};

// What the program is given to open at the top, as the system opens it.
std::optional<WString> TopToOpen(const WString& top) {
  if (top.compare(0, 4, u"\\\\?\\") == 0) return top;
  if (top.size() == 3 && top[1] == u':') return u"\\\\?\\" + top;
  if (top.compare(0, 2, u"\\\\") == 0) return u"\\\\?\\UNC\\" + top.substr(2);
  return std::nullopt;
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

  OpenStatus OpenTop(const WString& top, std::unique_ptr<FileObject>& object) override {
    const std::optional<WString> open = TopToOpen(top);
    if (!open) return OpenStatus::kFailed;
    const HANDLE handle =
        CreateFileW(Wide(*open), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                    nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      const bool missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                           error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME ||
                           error == ERROR_INVALID_DRIVE;
      return missing ? OpenStatus::kMissing : OpenStatus::kFailed;
    }
    object = std::make_unique<Win32Object>(handle, top, 0, 0);
    return OpenStatus::kOpened;
  }
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem fileSystem;
  return fileSystem;
}
