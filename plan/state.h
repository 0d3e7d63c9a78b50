// Process-wide program state: one instance each, filled by appending.
#pragma once

#include <cstdint>

#include "plan/driver_records.h"
#include "sys/strings.h"

extern bool g_bSilent;                  // "-silent" was given
extern CStringArray g_arrCommands;      // delete commands, later status lines
extern DriverRecordList g_arrDriverRecords;  // one record per driver-store block
extern CStringArray g_arrInfNames;      // configured INF names
extern int32_t g_nIsDelete;             // IsDelete of the configuration
extern CStringArray g_arrDeletePaths;   // configured paths to remove

// Puts every piece of state back to its start value (for tests that run the
// logic more than once in one process).
void ResetProgramState();
