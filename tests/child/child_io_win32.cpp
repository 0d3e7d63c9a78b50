/*
 * Gives the Windows answers: binary mode for standard output and error so no newline translation
 * alters bytes, and the working folder and a handle's final path, read as UTF-16 and turned into
 * UTF-8.
 */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/child/child_io.h"

void SetBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

namespace {
std::string Utf8(const wchar_t* text, size_t length) {
  const int wide = static_cast<int>(length);
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, wide, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, wide, &bytes[0], n, nullptr, nullptr);
  return bytes;
}
}  // namespace

std::string CurrentFolder() {
  std::vector<wchar_t> folder(32768);
  const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  // A count at or above the buffer size is the length that would be needed, not text, so it gives
  // an empty string just like a failure.
  return n == 0 || n >= folder.size() ? std::string() : Utf8(folder.data(), n);
}

bool HandleRefersTo(unsigned long long value, const std::string& name) {
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
  DWORD flags = 0;
  // GetHandleInformation fails for a value that is no open handle, so such a value is rejected
  // before its path is asked for.
  if (!GetHandleInformation(handle, &flags)) return false;
  std::vector<wchar_t> path(32768);
  const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                            FILE_NAME_NORMALIZED);
  if (n == 0 || n >= path.size()) return false;
  const std::string found = Utf8(path.data(), n);
  return found.size() >= name.size() &&
         found.compare(found.size() - name.size(), name.size(), name) == 0;
}
