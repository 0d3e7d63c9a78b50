// The optional configuration file beside the executable: which INF names to
// remove and which paths to delete afterwards.
#pragma once

#include <optional>

#include "plan/profile.h"
#include "sys/process.h"
#include "sys/strings.h"

// The folder of `executable`, the running program's full path (up to and
// including its last path separator), followed by "uninstall_driver.ini".
// Built from the wide path, so that a folder name the narrow code page cannot
// express still works. Nullopt when the path names no folder: the system
// could not tell where the program is (Linux without /proc), and there is no
// configuration to go by, not even one in the working folder.
std::optional<WString> ConfigFilePath(const WString& executable);

// Appends the INF names of the file at `path` to g_arrInfNames, sets
// g_nIsDelete from it and, when that is not 0, appends its paths to
// g_arrDeletePaths, and beside them to g_arrDeletePathRefused whether each is
// not the path as written: cut short (longer than 1023 characters, or holding
// a zero character) or not all text (bytes that are no UTF-8, an unpaired
// surrogate in a UTF-16 file), and sets g_strDeletePathFolder to the file's
// folder, which relative paths belong to. Each list is read from key "1" on
// and ends at the first empty value or after key "1000". INF names are taken
// as the reader delivers them (through the ANSI code page), paths from the
// file's own Unicode text (UTF-8 unless the file is UTF-16). Names are
// lower-cased (A-Z only), and so are paths when `foldPathCase` says that the
// file system ignores the case of names (lower-casing a path elsewhere would
// name another file).
void LoadUninstallIni(const WString& path, ProfileReader& profile, bool foldPathCase = true);
