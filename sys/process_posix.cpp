/*
 * Linux process services: the executable's path read from /proc/self/exe, a pause that resumes
 * after signals, and exit.
 */
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "sys/process.h"
#include "sys/path_bytes_posix.h"

WString ExecutablePath() {
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return WString();
    // A result that fills the whole buffer may be cut short, so the buffer doubles (4096 to 8192)
    // and the link is read again.
    if (static_cast<size_t>(n) < buf.size()) {
      return PathFromBytes(std::string_view(buf.data(), static_cast<size_t>(n)));
    }
    buf.resize(buf.size() * 2);
  }
}

char16_t PathSeparator() { return u'/'; }

void PauseMilliseconds(unsigned milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal handler may interrupt the pause; the rest of it is still taken.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void EndProcess(int status) { std::exit(status); }
