// The optional configuration file beside the executable: which INF names to
// remove and which paths to delete afterwards.
#pragma once

#include "plan/profile.h"
#include "sys/codepage.h"
#include "sys/process.h"
#include "sys/strings.h"

// The executable's folder (up to and including its last path separator)
// followed by "uninstall_driver.ini". Built from the wide executable path, so
// that a folder name the narrow code page cannot express still works.
WString ConfigFilePath(ProcessControl& process);

// Appends the INF names of the file at `path` to g_arrInfNames, sets
// g_nIsDelete from it and, when that is not 0, appends its paths to
// g_arrDeletePaths. Each list is read from key "1" on and ends at the first
// empty value or after key "1000". Names are lower-cased (A-Z only), and so
// are paths when `foldPathCase` says that the file system ignores the case of
// names (lower-casing a path elsewhere would name another file); paths are
// then taken back to their bytes in `codePage` and decoded as UTF-8, so a
// UTF-8 file yields its paths exactly.
void LoadUninstallIni(const WString& path, ProfileReader& profile, const CodePage& codePage,
                      bool foldPathCase = true);
