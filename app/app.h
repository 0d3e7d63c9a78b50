// The application object: start-up and the command line.
#pragma once

#include <vector>

#include "sys/strings.h"

// The platform pieces of start-up.
class AppShell {
 public:
  virtual ~AppShell() = default;
  // Registers the common-control classes (nothing where there are none).
  virtual void PreparePlatform() = 0;
  // The process's arguments, element 0 being the program's name; empty when
  // the command line cannot be split.
  virtual std::vector<WString> Arguments() = 0;
  // Ends the process with `status`; the real shell does not return.
  virtual void Exit(int status) = 0;
  // The running executable's full path; "" when the system cannot tell.
  virtual WString ExecutablePath() = 0;
  // Ends the process with "Torvane_Uninstall: " and `reason` as one line on
  // standard error and exit status 1, before anything has run; the real
  // shell does not return.
  virtual void Stop(const char* reason) = 0;
  // Creates the uninstall window and runs it modally until it is closed.
  virtual void RunUninstallWindow() = 0;
};

class CTorvane_UninstallApp {
 public:
  explicit CTorvane_UninstallApp(AppShell& shell) : m_shell(shell) {}

  // Checks the switches (exit status 2 at the first argument that is none of
  // them), makes sure the program's own folder, where its configuration is,
  // is known (otherwise it stops with status 1: kNoOwnFolder), records silent
  // mode and runs the window. Always returns false: there is no message loop
  // of the application's own after the window.
  bool InitInstance();

 private:
  AppShell& m_shell;
};

// Exit status for an argument that is not a switch.
constexpr int kExitBadArgument = 2;
// Exit status of a silent run that the end of the Windows session cut short.
constexpr int kExitCutShort = 1;

// Why the program stops when it cannot find its own folder.
constexpr const char* kNoOwnFolder =
    "cannot find the program's own folder, so no configuration is read";
