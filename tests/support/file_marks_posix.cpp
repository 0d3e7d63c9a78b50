/*
 * Protects a file with mode 0444 and checks that no write bit remains set.
 */
#include <sys/stat.h>

#include "tests/support/file_marks.h"

void Protect(const std::filesystem::path& file) { chmod(file.c_str(), 0444); }

bool IsProtected(const std::filesystem::path& file) {
  struct stat st;
  return lstat(file.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}
