// Command runner on Windows: a hidden child writing into an anonymous pipe.
//
// The program runs elevated, so every child is the system folder's own copy
// of the tool its command line names. Left to itself, CreateProcessW (with no
// program name) and WinExec would look in the executable's folder and the
// current folder first, where anybody may have put a program of that name.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "sys/cmdwords.h"
#include "sys/runner.h"
#include "sys/utf8.h"

namespace {

// The full path of the system folder's program that `commandLine` names by
// its first word; empty when that word names no program there.
std::wstring SystemProgramPath(const WString& commandLine) {
  const std::string file = SystemProgramFileName(EncodeUtf8(commandLine));
  if (file.empty()) return std::wstring();
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  const WString name = DecodeUtf8(file);
  return std::wstring(folder, length) + L"\\" +
         std::wstring(reinterpret_cast<const wchar_t*>(name.data()), name.size());
}

// A private, writable, terminated copy: CreateProcessW may write into the
// command line it is given.
std::vector<wchar_t> WritableLine(const WString& commandLine) {
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  return line;
}

}  // namespace

bool RunCommandCapture(WString commandLine, AString& output) {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;

  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return false;

  // CREATE_NO_WINDOW gives the child a console of its own, and that console's
  // input may stand in for a missing standard input (Wine does so): a child
  // that reads it would wait for ever. The null device ends its input at once.
  HANDLE noInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                               OPEN_EXISTING, 0, nullptr);
  if (noInput == INVALID_HANDLE_VALUE) noInput = nullptr;

  STARTUPINFOW si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.hStdInput = noInput;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;

  // The command line goes to the child exactly as the log shows it; the
  // program itself is named in full.
  const std::wstring program = SystemProgramPath(commandLine);
  std::vector<wchar_t> line = WritableLine(commandLine);

  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  const bool started =
      !program.empty() && CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                         CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi) != FALSE;
  if (noInput != nullptr) CloseHandle(noInput);
  if (!started) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return false;
  }
  // Only the child (and whatever inherits from it) keeps the write end open
  // from here on, so the pipe ends when the last of them lets it go.
  CloseHandle(writeEnd);

  CaptureBuffer captured;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(readEnd, captured.ReadSpace(), static_cast<DWORD>(kCaptureReadSize), &got,
                  nullptr)) {
      break;
    }
    captured.Keep(got);
  }

  CloseHandle(readEnd);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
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

  const std::wstring program = SystemProgramPath(wideLine);
  if (program.empty()) return;
  std::vector<wchar_t> line = WritableLine(wideLine);

  STARTUPINFOW si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  // Nothing is inherited and nothing waits: the child's handles are let go
  // at once, which neither stops it nor waits for it.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &si, &pi)) {
    return;
  }
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}
