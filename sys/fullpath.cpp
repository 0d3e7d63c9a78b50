#include "sys/fullpath.h"

#include <vector>

namespace {

bool IsSeparator(char16_t c, PathSyntax syntax) {
  return c == u'/' || (syntax == PathSyntax::kWindows && c == u'\\');
}

// The names between separators, empty ones left out.
std::vector<WString> Names(const WString& path, size_t from, PathSyntax syntax) {
  std::vector<WString> names;
  WString name;
  for (size_t i = from; i < path.size(); ++i) {
    if (IsSeparator(path[i], syntax)) {
      if (!name.empty()) names.push_back(name);
      name.clear();
    } else {
      name += path[i];
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// "\\\\?\\" or "\\\\.\\" (either separator): the name after it is a device
// or volume, not a folder.
bool HasDevicePrefix(const WString& path) {
  return path.size() >= 4 && IsSeparator(path[0], PathSyntax::kWindows) &&
         IsSeparator(path[1], PathSyntax::kWindows) && (path[2] == u'?' || path[2] == u'.') &&
         IsSeparator(path[3], PathSyntax::kWindows);
}

bool IsWindowsRoot(const WString& path) {
  if (HasDevicePrefix(path)) {
    const std::vector<WString> names = Names(path, 4, PathSyntax::kWindows);
    if (names.empty()) return true;
    // A share below the UNC device, or a volume below the global root.
    if (EqualsAsciiNoCase(names[0], u"UNC")) return names.size() <= 3;
    if (EqualsAsciiNoCase(names[0], u"GLOBALROOT")) return names.size() <= 3;
    return names.size() <= 1;  // "c:", "Volume{...}", "PhysicalDrive0"
  }
  const bool unc = path.size() >= 2 && IsSeparator(path[0], PathSyntax::kWindows) &&
                   IsSeparator(path[1], PathSyntax::kWindows);
  const std::vector<WString> names = Names(path, 0, PathSyntax::kWindows);
  if (unc) return names.size() <= 2;  // server, share
  if (names.empty()) return true;      // the current drive's root
  const WString& first = names[0];
  const bool drive = first.size() == 2 && IsLetter(first[0]) && first[1] == u':';
  return drive && names.size() == 1;
}

}  // namespace

WString ResolvePosixPath(const WString& path, const WString& currentFolder) {
  const bool absolute = !path.empty() && path[0] == u'/';
  std::vector<WString> names;
  for (const WString& name : Names(absolute ? path : currentFolder + u"/" + path, 0,
                                   PathSyntax::kPosix)) {
    if (name == u".") continue;
    if (name == u"..") {
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  WString full;
  for (const WString& name : names) full += u"/" + name;
  if (full.empty()) return u"/";
  if (!path.empty() && path.back() == u'/') full += u'/';
  return full;
}

bool IsRootPath(const WString& fullPath, PathSyntax syntax) {
  if (syntax == PathSyntax::kWindows) return IsWindowsRoot(fullPath);
  return Names(fullPath, 0, PathSyntax::kPosix).empty();
}

bool EndsInDots(const WString& path, PathSyntax syntax) {
  size_t end = path.size();
  while (end > 0 && IsSeparator(path[end - 1], syntax)) --end;
  size_t start = end;
  while (start > 0 && !IsSeparator(path[start - 1], syntax)) --start;
  WString last = path.substr(start, end - start);
  // "c:", "c:." and "c:.." name a place relative to the drive's current folder.
  if (syntax == PathSyntax::kWindows && start == 0 && last.size() >= 2 && IsLetter(last[0]) &&
      last[1] == u':') {
    last = last.substr(2);
  }
  return last.empty() || last == u"." || last == u"..";
}
