// Pure decisions about path names, made on text alone: what full path a
// Linux path names, whether a path names something that the removal of
// configured paths must never empty, and which shapes of configured path
// are opened at all. Nothing here touches a disk.
#pragma once

#include <functional>
#include <optional>
#include <vector>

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

// Where a path starts and the names below it, in order.
struct PathPlan {
  // "/" on Linux. On Windows "c:\\", "\\\\server\\share\\", or the same
  // behind "\\\\?\\" ("\\\\?\\c:\\", "\\\\?\\UNC\\server\\share\\"); a link's
  // target may also start at a volume ("\\\\?\\Volume{...}\\").
  WString top;
  std::vector<WString> names;
  bool closingSeparator = false;  // the path ends in a separator
  bool relative = false;          // a link's target: from the link's folder
};

// How a configured path is to be opened; none when it must be left alone.
// Linux: an absolute path, or a relative one taken from `folder`, "." and
// ".." worked out as ResolvePosixPath does. Windows: "X:\\" or
// "\\\\server\\share\\" followed by names, whose full path `fullPath`
// works out (as the system does, trimming what it trims), or the same two
// behind "\\\\?\\", taken as written; a plain relative path is taken from
// `folder` first. Refused: a last name "." or ".." or none (EndsInDots), a
// full path that is a root (IsRootPath), every other "\\\\?\\", "\\\\.\\" and
// "\\??\\" form, a rooted path without a drive, a drive-relative path, and a
// name that holds ':' (streams) or a wildcard, is made only of dots (beyond
// the "." and ".." that an ordinary path works out) or is a device name
// (CON, NUL, COM1, ..., with or without an extension).
std::optional<PathPlan> PlanConfiguredPath(
    const WString& configured, const WString& folder, PathSyntax syntax,
    const std::function<std::optional<WString>(const WString&)>& fullPath);

// Where a link's target leads, as the link holds it (Windows: "\\??\\c:\\x",
// "\\??\\UNC\\server\\share\\x", "\\??\\Volume{...}\\x" or a relative
// target; Linux: absolute or relative). The names may hold "." and "..",
// which the opening works out as it goes. None when it leads nowhere that
// can be opened.
std::optional<PathPlan> PlanLinkTarget(const WString& target, PathSyntax syntax);
