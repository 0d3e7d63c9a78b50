#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "sys/cmdwords.h"
#include "sys/utf8.h"
#include "tests/support/probe.h"

extern char** environ;

int RunAndWait(const WString& commandLine) {
  std::vector<std::string> words = SplitCommandWords(EncodeUtf8(commandLine));
  if (words.empty()) return -1;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

size_t OpenHandleCount() {
  size_t count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the listing's own descriptor
}

WString BuiltProgram(const char* name) {
  return u"\"" + TestFolder() + WidenAscii(name) + u"\"";
}
