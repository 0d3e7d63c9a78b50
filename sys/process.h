// Process services: where the executable lives, pausing, ending the process.
#pragma once

#include "sys/strings.h"

// Full path of the running executable (wide, any length the system allows).
WString ExecutablePath();

// The platform's path separator: '\\' on Windows, '/' on Linux.
char16_t PathSeparator();

// Suspends the calling thread for `milliseconds`.
void PauseMilliseconds(unsigned milliseconds);

// Ends the process through the runtime's normal exit with `status`.
[[noreturn]] void EndProcess(int status);

// Seam over the process services above, for code that tests run with fakes.
class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  virtual WString ExecutablePath() = 0;
  virtual void Pause(unsigned milliseconds) = 0;
  // The real one does not return; a fake records the status and returns.
  virtual void Exit(int status) = 0;
};

ProcessControl& SystemProcessControl();
