// What the stand-in tools need from the system. One implementation per
// platform sits beside this header; everything else in tools/ is portable.
// Text inside the tools is UTF-8 on both platforms.
#pragma once

#include <string>
#include <vector>

// Makes standard output and standard error carry bytes unchanged, so that the
// CR LF the tools write is not turned into CR CR LF on Windows.
void UseBinaryStandardStreams();

// The arguments after the program's name, as UTF-8.
std::vector<std::string> ArgumentsUtf8(int argc, char** argv);

// The value of environment variable `name` as UTF-8; empty when it is unset.
std::string EnvironmentUtf8(const char* name);

// Appends `bytes` to the file at `path` (created when missing) with a single
// write, so that lines from tools running at the same time stay whole.
bool AppendWithOneWrite(const std::string& path, const std::string& bytes);

// Puts the file at `from` in place of the file at `to`, replacing it.
bool PutFileInPlace(const std::string& from, const std::string& to);

// UTF-8 text in the narrow code page that a console tool writes: the OEM
// code page on Windows (as the system's own tools do when their output goes
// to a pipe), UTF-8 itself on Linux.
std::string InOutputCodePage(const std::string& utf8);
