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

namespace {

bool IsAllDots(const WString& name) {
  if (name.empty()) return false;
  for (char16_t c : name) {
    if (c != u'.') return false;
  }
  return true;
}

// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with the
// superscript digits), whatever follows a dot and whatever blanks precede it.
bool IsDeviceName(const WString& name) {
  WString base = name.substr(0, name.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  for (const char16_t* device : {u"con", u"prn", u"aux", u"nul", u"conin$", u"conout$"}) {
    if (EqualsAsciiNoCase(base, device)) return true;
  }
  if (base.size() != 4) return false;
  const WString stem = base.substr(0, 3);
  if (!EqualsAsciiNoCase(stem, u"com") && !EqualsAsciiNoCase(stem, u"lpt")) return false;
  const char16_t digit = base[3];
  return (digit >= u'0' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' ||
         digit == u'\u00B3';
}

// A name that Windows cannot open as one file or folder of its own.
bool IsRefusedWindowsName(const WString& name) {
  if (name.empty() || IsAllDots(name) || IsDeviceName(name)) return true;
  return name.find_first_of(u":*?\"<>|/") != WString::npos;
}

bool IsDriveAt(const WString& text, size_t at) {
  return text.size() >= at + 2 && IsLetter(text[at]) && text[at + 1] == u':';
}

// The names of `text` from `from` on, split at '\\' only (a path behind
// "\\\\?\\" is taken as written); none when two separators stand together.
std::optional<std::vector<WString>> VerbatimNames(const WString& text, size_t from,
                                                  bool& closing) {
  std::vector<WString> names;
  closing = !text.empty() && text.back() == u'\\';
  const size_t end = closing ? text.size() - 1 : text.size();
  if (from >= end) return names;
  size_t start = from;
  for (size_t i = from; i <= end; ++i) {
    if (i == end || text[i] == u'\\') {
      if (i == start) return std::nullopt;
      names.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

// "\\\\?\\X:\\..." or "\\\\?\\UNC\\server\\share\\...": its top and names, or
// none for any other form behind the prefix.
std::optional<PathPlan> PlanVerbatim(const WString& path) {
  if (path.compare(0, 4, u"\\\\?\\") != 0) return std::nullopt;
  PathPlan plan;
  bool closing = false;
  std::optional<std::vector<WString>> names;
  if (IsDriveAt(path, 4) && path.size() >= 7 && path[6] == u'\\') {
    plan.top = path.substr(0, 7);
    names = VerbatimNames(path, 7, closing);
  } else if (path.size() >= 8 && EqualsAsciiNoCase(path.substr(4, 4), u"UNC\\")) {
    names = VerbatimNames(path, 8, closing);
    if (!names || names->size() < 2) return std::nullopt;
    plan.top = u"\\\\?\\UNC\\" + (*names)[0] + u"\\" + (*names)[1] + u"\\";
    names->erase(names->begin(), names->begin() + 2);
  } else {
    return std::nullopt;
  }
  if (!names) return std::nullopt;
  plan.names = std::move(*names);
  plan.closingSeparator = closing;
  return plan;
}

// An ordinary full path, "X:\\..." or "\\\\server\\share\\...", as the
// system gives it: its top and names; none for any other form.
std::optional<PathPlan> PlanOrdinary(const WString& full) {
  const bool unc = full.size() >= 2 && IsSeparator(full[0], PathSyntax::kWindows) &&
                   IsSeparator(full[1], PathSyntax::kWindows);
  PathPlan plan;
  std::vector<WString> names = Names(full, 0, PathSyntax::kWindows);
  if (unc) {
    if (full.size() >= 3 && (full[2] == u'?' || full[2] == u'.')) return std::nullopt;
    if (names.size() < 2 || IsRefusedWindowsName(names[0]) || IsRefusedWindowsName(names[1])) {
      return std::nullopt;
    }
    plan.top = u"\\\\" + names[0] + u"\\" + names[1] + u"\\";
    names.erase(names.begin(), names.begin() + 2);
  } else {
    if (!IsDriveAt(full, 0) || full.size() < 3 || !IsSeparator(full[2], PathSyntax::kWindows)) {
      return std::nullopt;
    }
    plan.top = full.substr(0, 2) + u"\\";
    names.erase(names.begin());
  }
  plan.names = std::move(names);
  plan.closingSeparator = IsSeparator(full.back(), PathSyntax::kWindows);
  return plan;
}

std::optional<PathPlan> PlanWindowsPath(
    const WString& configured, const WString& folder,
    const std::function<std::optional<WString>(const WString&)>& fullPath) {
  // A name of dots alone is refused as written too: how the system trims it
  // differs from one version to the next.
  for (const WString& name : Names(configured, 0, PathSyntax::kWindows)) {
    if (name.size() > 2 && IsAllDots(name)) return std::nullopt;
  }
  WString path = configured;
  const bool rooted = IsSeparator(path[0], PathSyntax::kWindows);
  if (!rooted && !IsDriveAt(path, 0)) {
    // A plain relative path belongs to the folder given.
    if (folder.empty()) return std::nullopt;
    path = folder;
    if (!IsSeparator(path.back(), PathSyntax::kWindows)) path += u'\\';
    path += configured;
  } else if (rooted) {
    if (path.size() < 2 || !IsSeparator(path[1], PathSyntax::kWindows)) return std::nullopt;
  } else if (path.size() < 3 || !IsSeparator(path[2], PathSyntax::kWindows)) {
    return std::nullopt;  // "c:logs": from the drive's current folder
  }

  std::optional<PathPlan> plan;
  if (path.compare(0, 4, u"\\\\?\\") == 0) {
    plan = PlanVerbatim(path);
  } else {
    const std::optional<WString> full = fullPath(path);
    if (!full || full->empty() || IsRootPath(*full, PathSyntax::kWindows)) return std::nullopt;
    plan = PlanOrdinary(*full);
  }
  if (!plan || plan->names.empty()) return std::nullopt;
  for (const WString& name : plan->names) {
    if (IsRefusedWindowsName(name)) return std::nullopt;
  }
  return plan;
}

}  // namespace

std::optional<PathPlan> PlanConfiguredPath(
    const WString& configured, const WString& folder, PathSyntax syntax,
    const std::function<std::optional<WString>(const WString&)>& fullPath) {
  if (EndsInDots(configured, syntax)) return std::nullopt;
  if (syntax == PathSyntax::kWindows) return PlanWindowsPath(configured, folder, fullPath);

  WString path = configured;
  if (path[0] != u'/') {
    if (folder.empty() || folder[0] != u'/') return std::nullopt;
    path = folder + u"/" + configured;
  }
  const WString full = ResolvePosixPath(path, u"/");
  if (IsRootPath(full, PathSyntax::kPosix)) return std::nullopt;
  PathPlan plan;
  plan.top = u"/";
  plan.names = Names(full, 0, PathSyntax::kPosix);
  plan.closingSeparator = full.back() == u'/';
  return plan;
}

std::optional<PathPlan> PlanLinkTarget(const WString& target, PathSyntax syntax) {
  if (target.empty()) return std::nullopt;
  PathPlan plan;
  if (syntax == PathSyntax::kPosix) {
    plan.relative = target[0] != u'/';
    plan.top = plan.relative ? WString() : u"/";
    plan.names = Names(target, 0, PathSyntax::kPosix);
    return plan;
  }
  if (!IsSeparator(target[0], PathSyntax::kWindows) && !IsDriveAt(target, 0)) {
    plan.relative = true;
    plan.names = Names(target, 0, PathSyntax::kWindows);
    return plan;
  }
  // The system's own name space: "\\??\\" before a drive, UNC or a volume.
  WString rest;
  if (target.compare(0, 4, u"\\??\\") == 0 || target.compare(0, 4, u"\\\\?\\") == 0) {
    rest = target.substr(4);
  } else if (IsDriveAt(target, 0)) {
    rest = target;
  } else {
    return std::nullopt;
  }
  std::vector<WString> names = Names(rest, 0, PathSyntax::kWindows);
  if (names.empty()) return std::nullopt;
  if (IsDriveAt(names[0], 0) && names[0].size() == 2) {
    plan.top = names[0] + u"\\";
    names.erase(names.begin());
  } else if (EqualsAsciiNoCase(names[0], u"UNC") && names.size() >= 3) {
    plan.top = u"\\\\" + names[1] + u"\\" + names[2] + u"\\";
    names.erase(names.begin(), names.begin() + 3);
  } else if (names[0].size() > 7 && EqualsAsciiNoCase(names[0].substr(0, 7), u"Volume{")) {
    plan.top = u"\\\\?\\" + names[0] + u"\\";
    names.erase(names.begin());
  } else {
    return std::nullopt;
  }
  plan.names = std::move(names);
  return plan;
}
