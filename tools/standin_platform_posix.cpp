/*
 * Gives the POSIX side of the platform layer. There is no newline translation to turn off,
 * arguments and environment values are taken as bytes that are already UTF-8, and output text
 * passes through unchanged.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/standin_platform.h"

void UseBinaryStandardStreams() {}

std::vector<std::string> ArgumentsUtf8(int argc, char** argv) {
  // Skips the program name; with argc of 0 the vector is empty.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string EnvironmentUtf8(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

bool AppendWithOneWrite(const std::string& path, const std::string& bytes) {
  // O_APPEND makes the seek to the end and the write one step.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ssize_t written;
  do {
    written = write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  // The close result is checked as well, so an error reported only at close also fails the append.
  const bool closed = close(fd) == 0;
  return closed && written == static_cast<ssize_t>(bytes.size());
}

bool PutFileInPlace(const std::string& from, const std::string& to) {
  // rename replaces an existing file at `to` in one step on the same file system.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string InOutputCodePage(const std::string& utf8) { return utf8; }
