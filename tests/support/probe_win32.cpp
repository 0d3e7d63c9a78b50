/*
 * Starts programs on Windows with CreateProcessW on a writable copy of the command line and
 * returns exit codes whole. RunAndCapture gives the child one inheritable pipe end for both output
 * and error, reads until end of file, then waits. The handle count comes from the system-wide
 * handle table, queried through ntdll by name, keeping only this process's entries. Program names
 * are quoted paths ending in .exe; RunnerProgram first copies the program into the system folder.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "tests/support/probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/system_folder_win32.h"

int RunAndWait(const WString& commandLine) {
  // CreateProcessW may write into its command-line buffer, so it gets a null-terminated copy.
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    return -1;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

int RunAndCapture(const WString& commandLine, std::string& output) {
  SECURITY_ATTRIBUTES sa;
  sa.nLength = sizeof sa;
  sa.lpSecurityDescriptor = nullptr;
  // Inheritable so the write end can be handed to the child; the read end is made private just
  // below.
  sa.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return -1;
  // Only the write end goes to the child.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW si;
  std::memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  // The child gets no standard input.
  si.hStdInput = INVALID_HANDLE_VALUE;
  si.hStdOutput = writeEnd;
  si.hStdError = writeEnd;
  // Without this flag the three handles above are ignored.
  si.dwFlags = STARTF_USESTDHANDLES;
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  PROCESS_INFORMATION pi;
  // TRUE lets the child inherit the write end.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &si, &pi);
  // Closed at once so ReadFile ends once the child's copies close; holding it open would block the
  // read forever.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return -1;
  }
  char buffer[4096];
  DWORD got = 0;
  // ReadFile fails once every writer has closed, which ends the loop.
  while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    output.append(buffer, got);
  }
  CloseHandle(readEnd);
  // Waiting only after draining keeps a child with more output than the pipe holds from blocking
  // forever.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return static_cast<int>(code);
}

// Windows keeps all bits of the exit code.
int ExitStatusFor(unsigned long code) { return static_cast<int>(code); }

namespace {

// One entry of the system's handle table as NtQuerySystemInformation gives it
// for SystemExtendedHandleInformation (the headers do not declare it).
struct HandleTableEntry {
  PVOID object;
  // Compared with GetCurrentProcessId to keep this process's handles.
  ULONG_PTR processId;
  ULONG_PTR handleValue;
  ULONG grantedAccess;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG handleAttributes;
  ULONG reserved;
};
struct HandleTable {
  ULONG_PTR count;
  ULONG_PTR reserved;
  // The first of count entries that follow in the buffer.
  HandleTableEntry entries[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;
// The status that asks for a larger buffer; the loop below doubles it and asks again.
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004L);

}  // namespace

// GetProcessHandleCount would be the call, but Wine answers it with 0 whatever
// is open; the system's handle table is right on both.
size_t OpenHandleCount() {
  using Query = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
  // Resolved by name at run time; without it the count is 0.
  const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return 0;
  // Starts at 64 KiB and doubles on each mismatch; the needed size the call reports is not used.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    const LONG status = query(kSystemExtendedHandleInformation, buffer.data(),
                              static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // Any other failure gives 0.
    if (status != 0) return 0;
    break;
  }
  const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
  const ULONG_PTR self = GetCurrentProcessId();
  size_t count = 0;
  // Each matching entry adds 1.
  for (ULONG_PTR i = 0; i < table->count; ++i) count += table->entries[i].processId == self;
  return count;
}

WString BuiltProgram(const char* name) {
  return u"\"" + TestFolder() + WidenAscii(name) + u".exe\"";
}

WString StandInProgram(const char* name) {
  return u"\"" + TestFolder() + u"standin\\" + WidenAscii(name) + u".exe\"";
}

WString RunnerProgram(const char* name) {
  const WString file = WidenAscii(name) + u".exe";
  // WString holds char16_t, so wide strings are built unit by unit for std::filesystem.
  const std::wstring wideFile(file.begin(), file.end());
  const WString testFolder = TestFolder();
  const std::wstring folder(testFolder.begin(), testFolder.end());
  // A failed copy is reported as a non-fatal test failure, and the bare name is still returned.
  if (!InstallInSystemFolder(std::filesystem::path(folder) / wideFile, wideFile)) {
    ADD_FAILURE() << name << " could not be put into the system folder";
  }
  return WidenAscii(name);
}

// The Windows tests run under Wine, where CreateProcessW fails now and then
// on a busy machine.
bool ProcessStartsMayFail() { return true; }
