// Linux front end: a console program. The log goes to standard output.
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/console.h"
#include "app/dlg.h"
#include "sys/process.h"
#include "sys/utf8.h"

namespace {

void WriteError(const char* text) {
  ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// The end of a silent run goes through here: a run closed by a signal during
// its last step ends as closed, not as finished.
class ConsoleProcess final : public ProcessControl {
 public:
  explicit ConsoleProcess(ProcessControl& system) : system_(system) {}
  WString ExecutablePath() override { return system_.ExecutablePath(); }
  void Pause(unsigned milliseconds) override { system_.Pause(milliseconds); }
  void Exit(int status) override {
    if (status == 0 && !ConsoleMarkFinished()) status = ConsoleExitStatus();
    system_.Exit(status);
  }

 private:
  ProcessControl& system_;
};

class ConsoleShell final : public AppShell {
 public:
  ConsoleShell(int argc, char** argv) : argc_(argc), argv_(argv) {}
  void PreparePlatform() override {}
  std::vector<WString> Arguments() override {
    std::vector<WString> args;
    for (int i = 0; i < argc_; ++i) args.push_back(DecodeUtf8(argv_[i]));
    return args;
  }
  void Exit(int status) override { EndProcess(status); }
  WString ExecutablePath() override { return system_.process.ExecutablePath(); }
  void Stop(const char* reason) override {
    WriteError("Torvane_Uninstall: ");
    WriteError(reason);
    WriteError("\n");
    EndProcess(1);
  }
  void RunUninstallWindow() override {
    CTorvane_UninstallDlg dlg(platform_);
    dlg.DoModal();
  }

 private:
  int argc_;
  char** argv_;
  const Platform system_ = SystemPlatform();
  ConsoleProcess process_{system_.process};
  const Platform platform_{system_.runner, system_.codePage, system_.fileSystem, system_.profile,
                           process_};
};

// What ran out, for an exception that nothing handles: memory, or the
// resources to start a thread or a process. `detail` is set for any other
// exception. Allocates nothing: memory may be what ran out.
const char* WhatStoppedTheRun(const char*& detail) {
  detail = nullptr;
  try {
    if (const std::exception_ptr current = std::current_exception()) {
      std::rethrow_exception(current);
    }
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::resource_unavailable_try_again) {
      return "out of resources to start a thread or a process";
    }
    if (e.code() == std::errc::not_enough_memory) return "out of memory";
    detail = e.what();
    return "stopped: ";
  } catch (const std::exception& e) {
    detail = e.what();
    return "stopped: ";
  } catch (...) {
  }
  return "stopped by an unexpected error";
}

// Ends the run with one line on standard error and exit status 1 instead of
// an abort and a core dump. The stack is not unwound (nothing catches the
// exception), so no thread finds the window gone; the process ends as it
// stands, every log entry already written and no completion message shown.
[[noreturn]] void EndOnUncaughtException() {
  const char* detail = nullptr;
  const char* reason = WhatStoppedTheRun(detail);
  WriteError("Torvane_Uninstall: ");
  WriteError(reason);
  if (detail != nullptr) WriteError(detail);
  WriteError("\n");
  _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_terminate(EndOnUncaughtException);
  ConsoleShell shell(argc, argv);
  CTorvane_UninstallApp app(shell);
  app.InitInstance();
  // A run closed by a signal between two steps did not finish its work.
  return ConsoleExitStatus();
}
