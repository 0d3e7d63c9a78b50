// The journal: one line per call of a stand-in tool, appended to the file
// named by TORVANE_STANDIN_JOURNAL, so that tests and the demo can check
// which commands ran, in which order and how far apart. A line is
//
//   <UTC time, YYYY-MM-DDThh:mm:ss.mmmZ> <tool> <argument> <argument> ...
//
// e.g. `2026-12-15T19:40:01.123Z net stop "Velquor Link Update Service"`,
// ending in LF. An argument that is empty or holds a blank or a tab is
// written in double quotes; any other argument as it is (double quotes
// inside an argument are not escaped). Text is UTF-8.
#pragma once

#include <chrono>
#include <string>
#include <vector>

constexpr const char* kJournalVariable = "TORVANE_STANDIN_JOURNAL";

// The journal line, with its LF, for `tool` called with `arguments` at `when`.
std::string JournalLine(const std::string& tool, const std::vector<std::string>& arguments,
                        std::chrono::system_clock::time_point when);

// Appends the line for this call when the journal variable is set. A journal
// that cannot be written is reported on standard error; the call goes on.
void JournalCall(const std::string& tool, const std::vector<std::string>& arguments);
