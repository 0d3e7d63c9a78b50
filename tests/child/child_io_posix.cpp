/*
 * Answers the child's questions about itself on Linux: the working folder through getcwd, empty on
 * failure, and whether a descriptor is open, by reading its /proc/self/fd link and matching the
 * link's end.
 */
#include <limits.h>
#include <unistd.h>

#include <string>

#include "tests/child/child_io.h"

void SetBinaryStandardStreams() {}

std::string CurrentFolder() {
  char folder[PATH_MAX];
  return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string();
}

bool HandleRefersTo(unsigned long long value, const std::string& name) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(value);
  const ssize_t n = readlink(link.c_str(), target, sizeof target);
  if (n <= 0) return false;
  const std::string path(target, static_cast<size_t>(n));
  return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}
