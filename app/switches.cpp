/*
 * Matches each argument after the program name against a fixed switch list, ignoring ASCII case.
 */
#include "app/switches.h"

namespace {
const char* const kSwitches[] = {"-log",    "-ForTest",    "-ForFactory",
                                 "-silent", "-ForKestrun", "-ForService"};
// Compared by address below; the loop walks this same array.
const char* const kSilent = kSwitches[3];
}  // namespace

SwitchCheck CheckSwitches(const std::vector<WString>& arguments) {
  SwitchCheck result{true, false};
  for (size_t i = 1; i < arguments.size(); ++i) {
    bool known = false;
    for (const char* name : kSwitches) {
      if (EqualsAsciiNoCase(arguments[i], WidenAscii(name))) {
        known = true;
        if (name == kSilent) result.silent = true;
        break;
      }
    }
    // silent then covers only switches before this one.
    if (!known) {
      result.accepted = false;
      return result;
    }
  }
  return result;
}
