// Starting other programs hidden: with their output captured, or detached.
#pragma once

#include <cstddef>

#include "sys/strings.h"

// Runs `commandLine` as a hidden child whose standard output and standard
// error share one pipe, and appends everything it writes to `output` (zero
// bytes left out). Returns once the pipe has ended, true when the child was
// started; false, with `output` unchanged, when it could not be.
bool RunCommandCapture(WString commandLine, AString& output);

// Starts `commandLine` (narrow) hidden and returns at once. The child's
// output goes nowhere and nothing waits for it.
void RunCommandDetached(const AString& commandLine);

// Appends the `count` bytes of one read to `output`, leaving out zero bytes.
void AppendReadBytes(AString& output, const char* bytes, size_t count);

// Size of one read from the capture pipe.
constexpr size_t kCaptureReadSize = 2047;

// Seam through which the planner and the sequencer start programs.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual bool Capture(WString commandLine, AString& output) = 0;
  virtual void Detached(const AString& commandLine) = 0;
};

// Starts real programs with the two functions above.
CommandRunner& SystemCommandRunner();
