/*
 * Starts programs on Linux with posix_spawnp, splitting the UTF-8 command line into words and
 * searching PATH for the first, then waits for the exit status. RunAndCapture routes standard
 * output and error into one pipe and reads it until every writer has closed it. A death by signal
 * is reported as 128 plus the signal number. Open descriptors are counted through /proc, and
 * program paths are quoted and built beside the tests.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "sys/cmdwords.h"
#include "sys/utf8.h"
#include "tests/support/probe.h"

extern char** environ;

namespace {

int Wait(pid_t pid) {
  int status = 0;
  pid_t got;
  do {
    // Retried while a signal interrupts the wait.
    got = waitpid(pid, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunAndWait(const WString& commandLine) {
  std::vector<std::string> words = SplitCommandWords(EncodeUtf8(commandLine));
  // An empty command line starts nothing.
  if (words.empty()) return -1;
  std::vector<char*> argv;
  // argv points into words, which stays alive until the spawn has copied the arguments.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunAndCapture(const WString& commandLine, std::string& output) {
  std::vector<std::string> words = SplitCommandWords(EncodeUtf8(commandLine));
  if (words.empty()) return -1;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  // Close-on-exec keeps both original pipe descriptors out of the child; only the dup2 copies on 1
  // and 2 survive exec.
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null so the child never reads the test's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close so that read reports end of file once the child's copies
  // close; otherwise the loop below would block forever.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is end of file; any other error also ends reading.
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(fds[0]);
  // Waiting only after draining keeps a child that writes more than the pipe holds from blocking
  // forever.
  return Wait(pid);
}

// Code 256 gives 0 and 257 gives 1.
int ExitStatusFor(unsigned long code) { return static_cast<int>(code & 0xFF); }

size_t OpenHandleCount() {
  size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (dirent* e = readdir(dir)) {
    // Skips "." and "..".
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // The descriptor opendir holds is listed too, so one is subtracted.
  return count - 1;  // the listing's own descriptor
}

WString BuiltProgram(const char* name) {
  return u"\"" + TestFolder() + WidenAscii(name) + u"\"";
}

WString StandInProgram(const char* name) {
  return u"\"" + TestFolder() + u"standin/" + WidenAscii(name) + u"\"";
}

WString RunnerProgram(const char* name) { return BuiltProgram(name); }

bool ProcessStartsMayFail() { return false; }
