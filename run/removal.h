// Removal of the configured files and folders, one status line per path.
#pragma once

#include <cstdint>

#include "sys/filesystem.h"
#include "sys/strings.h"

// Deletes every path of g_arrDeletePaths in order and appends one status
// line per path to g_arrCommands: the path as configured followed by
// " does not exist.", " deleted successfully." or the failure text. Each
// path is opened once with OpenConfiguredPath, relative paths from
// g_strDeletePathFolder; a path that it refuses gets the failure text
// untouched.
void RemoveConfiguredPaths(FileSystem& fs);

// Deletes an opened object, a folder with everything inside it. Non-zero
// when it was removed. A link is removed itself, never followed.
int32_t DeletePath(FileObject& object);

// Empties the folder depth-first in listing order and removes it; a link or
// a mounted folder inside is never entered. 1 when the folder itself was
// removed, 0 when not; failures inside are not reported.
int32_t DeleteDirectory(FileObject& folder);
