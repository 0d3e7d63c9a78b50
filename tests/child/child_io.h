#pragma once
#include <string>

// Makes standard output and standard error carry bytes unchanged.
void SetBinaryStandardStreams();

// The current folder, UTF-8.
std::string CurrentFolder();

// True when `value` is an open handle (Windows) or descriptor (Linux) of
// this process that refers to a file whose path ends with `name`.
bool HandleRefersTo(unsigned long long value, const std::string& name);
