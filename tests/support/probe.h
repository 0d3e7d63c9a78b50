// Test helpers that look at the process from outside the program's seams.
#pragma once

#include <cstddef>
#include <string>

#include "sys/strings.h"

// Starts `commandLine` exactly as given, waits for it and returns its exit
// status (-1 when it cannot be started).
int RunAndWait(const WString& commandLine);

// Starts `commandLine` like RunAndWait, with standard output and standard
// error on one pipe whose bytes go to `output`; returns the exit status.
int RunAndCapture(const WString& commandLine, std::string& output);

// The exit status that this platform's parent sees for a program that ends
// with `code` (Linux keeps only the low 8 bits).
int ExitStatusFor(unsigned long code);

// True where starting a process may fail now and then for no fault of the
// program (Wine under load).
bool ProcessStartsMayFail();

// Open descriptors (Linux) or handles (Windows) of this process.
size_t OpenHandleCount();

// Folder of the test executable, with a closing separator.
WString TestFolder();

// `name` of a program built beside the tests, as the first word of a
// command line (quoted, with the platform's executable suffix).
WString BuiltProgram(const char* name);

// `name` of a stand-in tool (tools/), as the first word of a command line.
WString StandInProgram(const char* name);

// `name` of a program built beside the tests, as the first word of a command
// line that the program's own runner (RunCommandCapture, RunCommandDetached)
// starts. On Windows the runner starts only the system folder's programs, so
// the program is copied there (into the Wine prefix) and named bare; on Linux
// it is its full path.
WString RunnerProgram(const char* name);
