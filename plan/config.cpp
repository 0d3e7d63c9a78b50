#include "plan/config.h"

#include <string>

#include "plan/state.h"
#include "sys/text.h"

namespace {

constexpr int kLastKey = 1000;
constexpr size_t kInfNameBuffer = 200;
constexpr size_t kPathBuffer = 1024;

WString KeyOf(int n) { return WidenAscii(std::to_string(n).c_str()); }

}  // namespace

WString ConfigFilePath(ProcessControl& process) {
  const WString executable = process.ExecutablePath();
  const size_t separator = executable.rfind(PathSeparator());
  const WString folder =
      separator == WString::npos ? WString() : executable.substr(0, separator + 1);
  return folder + u"uninstall_driver.ini";
}

void LoadUninstallIni(const WString& path, ProfileReader& profile, const CodePage& codePage,
                      bool foldPathCase) {
  for (int n = 1; n <= kLastKey; ++n) {
    const WString name = profile.GetString(u"uninstall_driver_inf", KeyOf(n), kInfNameBuffer, path);
    if (name.empty()) break;
    g_arrInfNames.push_back(LowerAscii(name));
  }

  g_nIsDelete = profile.GetInt(u"after_uninstall_delete_file", u"IsDelete", 0, path);
  if (g_nIsDelete == 0) return;

  for (int n = 1; n <= kLastKey; ++n) {
    const WString value = profile.GetString(u"uninstall_delete_file_path", KeyOf(n), kPathBuffer, path);
    if (value.empty()) break;
    // The reader decoded the file's bytes through the code page; converting
    // back gives those bytes again, which are UTF-8 text.
    const WString cased = foldPathCase ? LowerAscii(value) : value;
    g_arrDeletePaths.push_back(codePage.Utf8ToWide(WideToAnsi(cased, codePage)));
  }
}
