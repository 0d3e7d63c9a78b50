// Command runner on Windows: a hidden child writing into an anonymous pipe.
//
// The program runs elevated, so every child is the system folder's own copy
// of the tool its command line names. Left to itself, CreateProcessW (with no
// program name) and WinExec would look in the executable's folder and the
// current folder first, where anybody may have put a program of that name.
// Each child starts in the system folder, not in whatever folder the program
// was started from, and inherits no handle but those it is handed.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "sys/cmdwords.h"
#include "sys/runner.h"
#include "sys/utf8.h"

namespace {

// Owns one handle and closes it when it goes, however its scope is left.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A started child: its process and thread handles, each owned.
struct Child {
  OwnedHandle process;
  OwnedHandle thread;
};

// The attribute list that names the only handles a child inherits. The
// handles must be inheritable and must stay open until the child is started.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;

  // Null when the list could not be made.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;  // the list points into this
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The system folder, without a closing backslash; empty when the system does
// not say.
std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  return std::wstring(folder, length);
}

// The full path of the program in `folder` that `commandLine` names by its
// first word; empty when that word names no program there.
std::wstring ProgramPath(const std::wstring& folder, const WString& commandLine) {
  const std::string file = SystemProgramFileName(EncodeUtf8(commandLine));
  if (file.empty() || folder.empty()) return std::wstring();
  const WString name = DecodeUtf8(file);
  return folder + L"\\" + std::wstring(reinterpret_cast<const wchar_t*>(name.data()), name.size());
}

// A private, writable, terminated copy: CreateProcessW may write into the
// command line it is given.
std::vector<wchar_t> WritableLine(const WString& commandLine) {
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  return line;
}

// Starts the system folder's program that `commandLine` names, hidden and
// without a console window, in the system folder. With `inherit`, the child
// inherits exactly the handles that list names (and gets the standard
// handles of `startup`); without it, none. False when nothing was started.
bool StartInSystemFolder(const WString& commandLine, STARTUPINFOEXW& startup,
                         const InheritOnly* inherit, Child& child) {
  const std::wstring folder = SystemFolder();
  const std::wstring program = ProgramPath(folder, commandLine);
  if (program.empty()) return false;
  // The command line goes to the child exactly as the log shows it; the
  // program itself is named in full.
  std::vector<wchar_t> line = WritableLine(commandLine);
  startup.StartupInfo.cb = inherit != nullptr ? sizeof startup : sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  DWORD flags = CREATE_NO_WINDOW;
  if (inherit != nullptr) {
    if (inherit->get() == nullptr) return false;
    startup.lpAttributeList = inherit->get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, inherit != nullptr ? TRUE : FALSE,
                      flags, nullptr, folder.c_str(), &startup.StartupInfo, &pi)) {
    return false;
  }
  child.process = OwnedHandle(pi.hProcess);
  child.thread = OwnedHandle(pi.hThread);
  return true;
}

}  // namespace

bool RunCommandCapture(WString commandLine, AString& output) {
  // Neither end of the pipe is inheritable as made; only the write end is
  // made so, and only this child is handed it.
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 0)) return false;
  OwnedHandle readEnd(read);
  OwnedHandle writeEnd(write);
  if (!SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return false;
  }

  // CREATE_NO_WINDOW gives the child a console of its own, and that console's
  // input may stand in for a missing standard input (Wine does so): a child
  // that reads it would wait for ever. The null device ends its input at once.
  SECURITY_ATTRIBUTES inheritable;
  inheritable.nLength = sizeof inheritable;
  inheritable.lpSecurityDescriptor = nullptr;
  inheritable.bInheritHandle = TRUE;
  OwnedHandle noInput(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inheritable, OPEN_EXISTING, 0, nullptr));

  std::vector<HANDLE> handed{writeEnd.get()};
  if (noInput) handed.push_back(noInput.get());
  const InheritOnly inherit(std::move(handed));

  STARTUPINFOEXW startup;
  std::memset(&startup, 0, sizeof startup);
  startup.StartupInfo.hStdInput = noInput.get();
  startup.StartupInfo.hStdOutput = writeEnd.get();
  startup.StartupInfo.hStdError = writeEnd.get();
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;

  Child child;
  if (!StartInSystemFolder(commandLine, startup, &inherit, child)) return false;
  // Only the child (and whatever inherits from it) keeps the write end open
  // from here on, so the pipe ends when the last of them lets it go.
  writeEnd.Reset();
  noInput.Reset();

  CaptureBuffer captured;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(readEnd.get(), captured.ReadSpace(), static_cast<DWORD>(kCaptureReadSize), &got,
                  nullptr)) {
      break;
    }
    captured.Keep(got);
  }
  captured.AppendTo(output);
  return true;
}

void RunCommandDetached(const AString& commandLine) {
  // The service command lines are narrow text in the ANSI code page.
  const int size = static_cast<int>(commandLine.size());
  const int n = MultiByteToWideChar(CP_ACP, 0, commandLine.data(), size, nullptr, 0);
  if (n <= 0) return;
  std::vector<wchar_t> wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, commandLine.data(), size, wide.data(), n);
  const WString wideLine(reinterpret_cast<const char16_t*>(wide.data()), wide.size());

  // Nothing is inherited and nothing waits: the child's handles are let go
  // at once, which neither stops it nor waits for it.
  STARTUPINFOEXW startup;
  std::memset(&startup, 0, sizeof startup);
  Child child;
  StartInSystemFolder(wideLine, startup, nullptr, child);
}
