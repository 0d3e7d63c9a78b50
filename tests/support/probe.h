// Test helpers that look at the process from outside the program's seams.
#pragma once

#include <cstddef>

#include "sys/strings.h"

// Starts `commandLine` exactly as given, waits for it and returns its exit
// status (-1 when it cannot be started).
int RunAndWait(const WString& commandLine);

// Open descriptors (Linux) or handles (Windows) of this process.
size_t OpenHandleCount();

// Folder of the test executable, with a closing separator.
WString TestFolder();

// `name` of a program built beside the tests, as the first word of a
// command line (quoted, with the platform's executable suffix).
WString BuiltProgram(const char* name);
