/*
 * Defines each piece of process-wide state with its start value; ResetProgramState must restore
 * exactly these, so a new global needs a line in both places.
 */
#include "plan/state.h"

bool g_bSilent = false;
CStringArray g_arrCommands;
DriverRecordList g_arrDriverRecords;
CStringArray g_arrInfNames;
int32_t g_nIsDelete = 0;
CStringArray g_arrDeletePaths;
std::vector<bool> g_arrDeletePathRefused;
WString g_strDeletePathFolder;

bool IsRefusedDeletePath(size_t position) {
  // The bounds check comes first: a position past the end of the refusal list reads as not
  // refused.
  return position < g_arrDeletePathRefused.size() && g_arrDeletePathRefused[position];
}

void ResetProgramState() {
  g_bSilent = false;
  g_arrCommands.clear();
  g_arrDriverRecords.clear();
  g_arrInfNames.clear();
  g_nIsDelete = 0;
  g_arrDeletePaths.clear();
  g_arrDeletePathRefused.clear();
  g_strDeletePathFolder.clear();
}
