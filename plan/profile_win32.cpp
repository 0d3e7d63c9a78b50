// The profile reader on Windows: our own reader over the Win32 file API, as
// on Linux, rather than GetPrivateProfileStringW. The system's reader cannot
// skip a UTF-8 byte-order mark, and it hands out text decoded through the
// ANSI code page, from which a double-byte code page cannot give the file's
// UTF-8 bytes back; ours has the bytes.
//
// Where ours answers differently from the system's reader:
// - a UTF-8 byte-order mark at the start of the file is skipped (the system's
//   reader keeps it stuck to the first line, which hides the first section);
// - GetUnicodeString, which the system's reader has no counterpart for;
// - where the system's answer is not known, ours chooses: "0x10", "0o17" and
//   "0b101" read as numbers in base 16, 8 and 2; a line without '=' hides no
//   later key of its name; a quoted value of exactly the buffer's size - 1
//   characters comes back whole; non-ASCII letters of names are not folded;
// - the system's reader can be redirected to the registry for some file
//   names (IniFileMapping); ours reads the file that is at the path.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "plan/ini_reader.h"

namespace {

const wchar_t* Raw(const WString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// A handle that is closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&&) = delete;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The file at `path`, opened for reading only, when it is a regular file on
// a disk. Other programs may go on reading, writing, renaming and deleting it
// meanwhile. A folder does not open without backup semantics; a pipe, a
// console or another device is closed again before anything is read from it,
// so that no read waits on one.
FileHandle OpenRegularFile(const WString& path, BY_HANDLE_FILE_INFORMATION& info) {
  FileHandle file(CreateFileW(Raw(path), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr));
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return FileHandle();
  }
  return file;
}

unsigned long long Join(DWORD high, DWORD low) {
  return static_cast<unsigned long long>(high) << 32 | low;
}

class Win32IniFiles final : public IniFileSource {
 public:
  std::optional<std::string> Version(const WString& path) override {
    BY_HANDLE_FILE_INFORMATION info;
    const FileHandle file = OpenRegularFile(path, info);
    if (!file) return std::nullopt;
    // The change time moves on every write, also one that keeps the size
    // and sets the last-write time back.
    FILE_BASIC_INFO basic = {};
    GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic);
    return std::to_string(info.dwVolumeSerialNumber) + ':' +
           std::to_string(Join(info.nFileIndexHigh, info.nFileIndexLow)) + ':' +
           std::to_string(Join(info.nFileSizeHigh, info.nFileSizeLow)) + ':' +
           std::to_string(
               Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) +
           ':' + std::to_string(basic.ChangeTime.QuadPart);
  }

  std::optional<std::string> Read(const WString& path) override {
    BY_HANDLE_FILE_INFORMATION info;
    const FileHandle file = OpenRegularFile(path, info);
    if (!file) return std::nullopt;
    const unsigned long long size = Join(info.nFileSizeHigh, info.nFileSizeLow);
    if (size > kIniFileSizeLimit) return std::nullopt;
    // Read straight into the heap; one byte more than the limit is asked
    // for, so that a file that grew past it is noticed.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t got = 0;
    for (;;) {
      if (got == bytes.size()) {
        if (bytes.size() > kIniFileSizeLimit) return std::nullopt;
        bytes.resize(std::min(bytes.size() * 2, kIniFileSizeLimit + 1));
      }
      DWORD n = 0;
      if (!ReadFile(file.get(), &bytes[got], static_cast<DWORD>(bytes.size() - got), &n, nullptr)) {
        return std::nullopt;
      }
      if (n == 0) break;
      got += n;
    }
    bytes.resize(got);
    return bytes;
  }
};

}  // namespace

IniFileSource& SystemIniFiles() {
  static Win32IniFiles files;
  return files;
}

ProfileReader& SystemProfileReader() {
  static const std::unique_ptr<ProfileReader> reader =
      MakeIniProfileReader(SystemIniFiles(), SystemCodePage());
  return *reader;
}
