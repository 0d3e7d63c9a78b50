/*
 * Protects a file by setting exactly the read-only, hidden and system attributes, dropping any
 * others, and checks that all three are still set.
 */
#include <windows.h>

#include "tests/support/file_marks.h"

namespace {
constexpr DWORD kMarks = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
}

void Protect(const std::filesystem::path& file) { SetFileAttributesW(file.c_str(), kMarks); }

bool IsProtected(const std::filesystem::path& file) {
  const DWORD bits = GetFileAttributesW(file.c_str());
  return bits != INVALID_FILE_ATTRIBUTES && (bits & kMarks) == kMarks;
}
