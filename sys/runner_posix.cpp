// Command runner on Linux: the command line is cut into words and the program
// found on PATH, never through a shell; only absolute folders of PATH are
// searched, so a program in the working folder never answers to a tool's
// name. Standard input is the null device.
// Each child gets a process group of its own, out of the reach of the
// terminal's Ctrl-C: that signal is the program's to handle, and the command
// under way finishes.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "sys/cmdwords.h"
#include "sys/runner.h"
#include "sys/utf8.h"

extern char** environ;

namespace {

// Waits for a child on a thread of its own, so that no child is left behind
// as a zombie and no caller ever waits for a child that keeps running.
void ReapInBackground(pid_t pid) {
  if (waitpid(pid, nullptr, WNOHANG) == pid) return;
  std::thread([pid] {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// A start that fails for want of memory or of processes is not a command
// that cannot be started: the run cannot go on, and the front end says what
// ran out.
void ThrowIfOutOfResources(int error) {
  if (error == ENOMEM) throw std::bad_alloc();
  if (error == EAGAIN) throw std::system_error(error, std::generic_category(), "process start");
}

// The file that runs for the program named `word`: the word itself when it
// has a slash in it, otherwise the first executable file of that name in an
// absolute folder of PATH (the system's default search path when PATH is not
// set at all). Empty when there is none.
std::string ProgramFile(const std::string& word) {
  if (word.find('/') != std::string::npos) return word;
  const char* path = getenv("PATH");
  for (const std::string& folder : AbsoluteSearchFolders(path != nullptr ? path : "/bin:/usr/bin")) {
    const std::string file = folder + (folder.back() == '/' ? "" : "/") + word;
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(file.c_str(), X_OK) == 0) {
      return file;
    }
  }
  return std::string();
}

// Starts `words` with standard output and standard error on `outFd`, in a
// process group of its own. Every other descriptor is closed in the child;
// signals start at their defaults.
bool Spawn(const std::vector<std::string>& words, int outFd, pid_t& pid) {
  if (words.empty() || words[0].empty()) return false;
  const std::string program = ProgramFile(words[0]);
  if (program.empty()) return false;
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outFd, 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ThrowIfOutOfResources(rc);
  return rc == 0;
}

}  // namespace

bool RunCommandCapture(WString commandLine, AString& output) {
  const std::vector<std::string> words = SplitCommandWords(EncodeUtf8(commandLine));
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = 0;
  bool started = false;
  try {
    started = Spawn(words, fds[1], pid);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return false;
  }

  CaptureBuffer captured(kPipeBufferReadSize);
  for (;;) {
    const ssize_t got = read(fds[0], captured.ReadSpace(), captured.readSize());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    captured.Keep(static_cast<size_t>(got));
  }
  close(fds[0]);
  ReapInBackground(pid);
  captured.AppendTo(output);
  return true;
}

void RunCommandDetached(const AString& commandLine) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  pid_t pid = 0;
  bool started = false;
  try {
    started = Spawn(SplitCommandWords(commandLine), null, pid);
  } catch (...) {
    close(null);
    throw;
  }
  close(null);
  if (started) ReapInBackground(pid);
}
