// Command runner on Windows: a hidden child writing into an anonymous pipe.
#include <windows.h>

#include <cstring>
#include <vector>

#include "sys/runner.h"

bool RunCommandCapture(WString commandLine, AString& output) {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = TRUE;

  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return false;

  STARTUPINFOW si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  si.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;

  // CreateProcessW may write into the command line it is given, so it gets a
  // private, writable copy.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');

  PROCESS_INFORMATION pi;
  std::memset(&pi, 0, sizeof pi);
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &si, &pi)) {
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
  WinExec(commandLine.c_str(), SW_HIDE);
}
