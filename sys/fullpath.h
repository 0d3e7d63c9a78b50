// Pure decisions about path names, made on text alone: what full path a
// Linux path names, and whether a path names something that the removal of
// configured paths must never empty. Nothing here touches a disk.
#pragma once

#include "sys/strings.h"

// The two path syntaxes: '/' only, or '\\' and '/' with drive letters,
// "\\\\?\\" and "\\\\.\\" prefixes and shares.
enum class PathSyntax { kPosix, kWindows };

// The full path that `path` names, worked out lexically as Windows works out
// a full path: a relative path is taken from `currentFolder` (itself a full
// path), repeated slashes become one, "." is dropped and ".." drops the name
// before it (never going above "/"). No link is looked at, so "link/x/.."
// names "link" itself. One closing slash is kept, as Windows keeps a closing
// separator, so that "link/" still asks for what the link points to.
WString ResolvePosixPath(const WString& path, const WString& currentFolder);

// Whether a full path names the top of a file system: "/" on Linux; on
// Windows a drive root ("c:\\"), a device or volume name with its prefix
// ("\\\\?\\c:\\", "\\\\.\\c:", "\\\\?\\Volume{...}\\"), or a share or its
// server ("\\\\server\\share", "\\\\?\\UNC\\server\\share"). Letters compare
// without case; repeated separators count as one.
bool IsRootPath(const WString& fullPath, PathSyntax syntax);

// Whether the last name of a configured path, closing separators aside, is
// "." or "..", or missing altogether (an empty path; on Windows also a bare
// drive such as "c:", which names that drive's current folder): such a path
// names a folder by where something else is, and is never emptied.
bool EndsInDots(const WString& path, PathSyntax syntax);
