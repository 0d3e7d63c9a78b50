// Process-wide program state: one instance each, filled by appending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plan/driver_records.h"
#include "sys/strings.h"

extern bool g_bSilent;                  // "-silent" was given
extern CStringArray g_arrCommands;      // delete commands, later status lines
extern DriverRecordList g_arrDriverRecords;  // one record per driver-store block
extern CStringArray g_arrInfNames;      // configured INF names
extern int32_t g_nIsDelete;             // IsDelete of the configuration
extern CStringArray g_arrDeletePaths;   // configured paths to remove
// Beside g_arrDeletePaths, position for position: true where the path held
// there is not the one configured, so that it must be left alone. Either the
// value was longer than what was read (or held a zero character), and the
// path is only its beginning, often a parent folder; or the value was not
// all text (bytes that are no UTF-8, an unpaired surrogate), and the path
// shows U+FFFD in their place, naming another file.
extern std::vector<bool> g_arrDeletePathRefused;
// The folder of the configuration file the paths came from: a relative path
// belongs to it. Empty while no file was read.
extern WString g_strDeletePathFolder;

// Whether the path at `position` of g_arrDeletePaths is refused; a position
// that g_arrDeletePathRefused does not reach is not.
bool IsRefusedDeletePath(size_t position);

// Puts every piece of state back to its start value (for tests that run the
// logic more than once in one process).
void ResetProgramState();
