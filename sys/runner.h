// Starting other programs hidden: with their output captured, or detached.
#pragma once

#include <cstddef>

#include "sys/strings.h"

// The program of a command line is the one its first word names: on Windows
// only the system folder's (a first word with a folder or drive in it starts
// nothing), on Linux the first found on PATH.

// Runs `commandLine` as a hidden child whose standard output and standard
// error share one pipe, and appends everything it writes to `output` (zero
// bytes left out). Returns once the pipe has ended, true when the child was
// started; false, with `output` unchanged, when it could not be.
bool RunCommandCapture(WString commandLine, AString& output);

// Starts `commandLine` (narrow) hidden and returns at once. The child's
// output goes nowhere and nothing waits for it.
void RunCommandDetached(const AString& commandLine);

// Size of one read from the capture pipe on Windows: at most 2047 bytes, as
// the program has always read there.
constexpr size_t kCaptureReadSize = 2047;
// On Linux a read takes up to a whole pipe buffer (64 KiB): every read is a
// system call, and reads of 2047 bytes make a listing of tens of megabytes
// cost tens of thousands of them, more than the rest of its capture and
// planning.
constexpr size_t kPipeBufferReadSize = size_t{1} << 16;

// What the reads of one capture report, zero bytes left out, kept in one
// string that grows (by a factor) until the pipe has ended, and then handed to
// the output: moved into it when the output is empty (as every caller's is),
// appended to it otherwise. The string asks for large pages once it is big,
// so that a listing of many megabytes costs few page faults.
class CaptureBuffer {
 public:
  explicit CaptureBuffer(size_t readSize = kCaptureReadSize) : readSize_(readSize) {}
  // Where the next read puts its bytes: room for readSize() of them.
  char* ReadSpace();
  size_t readSize() const { return readSize_; }
  // Keeps the `count` bytes that the last read put at ReadSpace(), leaving
  // out zero bytes.
  void Keep(size_t count);
  // Appends everything kept, in order, to `output` and empties the buffer.
  void AppendTo(AString& output);

 private:
  size_t readSize_;
  AString bytes_;    // what was kept, then room for reads
  size_t kept_ = 0;
};

// Seam through which the planner and the sequencer start programs.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual bool Capture(WString commandLine, AString& output) = 0;
  virtual void Detached(const AString& commandLine) = 0;
};

// Starts real programs with the two functions above.
CommandRunner& SystemCommandRunner();
