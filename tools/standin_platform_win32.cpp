/*
 * Gives the Windows side of the platform layer, converting between UTF-8 and UTF-16 at every
 * system call. Arguments come from the wide command line and environment values from the wide API.
 * Files are opened by wide path, and output text is converted from UTF-8 through UTF-16 into the
 * OEM code page.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "tools/standin_platform.h"

namespace {

// Converts in two passes, first asking for the length and then filling the buffer. Empty input, or
// a conversion the API rejects, gives an empty string.
std::wstring Wide(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), size, &wide[0], n);
  return wide;
}

std::string Narrow(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, &text[0], n, nullptr, nullptr);
  return text;
}

}  // namespace

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// The narrow argv of the runtime is in the ANSI code page and loses what it
// cannot express; the wide command line keeps every character.
std::vector<std::string> ArgumentsUtf8(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  // The first entry is the program name, so copying starts at index 1; the runtime's argv is not
  // used.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(Narrow(CP_UTF8, wide[i]));
  LocalFree(wide);
  return args;
}

std::string EnvironmentUtf8(const char* name) {
  const std::wstring wideName = Wide(CP_UTF8, name);
  // needed counts the terminating null: for "abc" it is 4, and the second call returns 3.
  const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (needed == 0) return std::string();
  std::wstring value(needed, L'\0');
  const DWORD got = GetEnvironmentVariableW(wideName.c_str(), &value[0], needed);
  // If the value grew between the two calls, got is not below needed and the result is empty.
  value.resize(got < needed ? got : 0);
  return Narrow(CP_UTF8, value);
}

bool AppendWithOneWrite(const std::string& path, const std::string& bytes) {
  // With only FILE_APPEND_DATA every write goes to the end of the file as
  // one step, whoever else is appending.
  const HANDLE file = CreateFileW(Wide(CP_UTF8, path).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // Success needs both a true return and every byte written.
  return ok && written == bytes.size();
}

bool PutFileInPlace(const std::string& from, const std::string& to) {
  // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
  return MoveFileExW(Wide(CP_UTF8, from).c_str(), Wide(CP_UTF8, to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::string InOutputCodePage(const std::string& utf8) {
  // Characters the OEM code page cannot express are replaced by its default character.
  return Narrow(CP_OEMCP, Wide(CP_UTF8, utf8));
}
