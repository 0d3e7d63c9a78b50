#include "plan/config.h"

#include <optional>
#include <string>

#include "plan/state.h"

namespace {

constexpr int kLastKey = 1000;
constexpr size_t kInfNameBuffer = 200;
constexpr size_t kPathBuffer = 1024;

WString KeyOf(int n) { return WidenAscii(std::to_string(n).c_str()); }

}  // namespace

std::optional<WString> ConfigFilePath(const WString& executable) {
  const size_t separator = executable.rfind(PathSeparator());
  if (separator == WString::npos) return std::nullopt;
  return executable.substr(0, separator + 1) + u"uninstall_driver.ini";
}

void LoadUninstallIni(const WString& path, ProfileReader& profile, bool foldPathCase) {
  for (int n = 1; n <= kLastKey; ++n) {
    const WString name = profile.GetString(u"uninstall_driver_inf", KeyOf(n), kInfNameBuffer, path);
    if (name.empty()) break;
    g_arrInfNames.push_back(LowerAscii(name));
  }

  g_nIsDelete = profile.GetInt(u"after_uninstall_delete_file", u"IsDelete", 0, path);
  if (g_nIsDelete == 0) return;

  // Relative paths belong to the file's own folder.
  const size_t separator = path.rfind(PathSeparator());
  g_strDeletePathFolder = separator == WString::npos ? WString() : path.substr(0, separator + 1);

  for (int n = 1; n <= kLastKey; ++n) {
    // Paths are UTF-8 in the file, whatever the ANSI code page. They keep
    // their case where the file system tells names apart by case.
    const ProfileText value =
        profile.GetUnicodeString(u"uninstall_delete_file_path", KeyOf(n), kPathBuffer, path);
    if (value.text.empty()) break;
    g_arrDeletePaths.push_back(foldPathCase ? LowerAscii(value.text) : value.text);
    g_arrDeletePathRefused.push_back(!value.whole || !value.wellFormed);
  }
}
