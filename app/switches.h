// The command-line switches.
#pragma once

#include <vector>

#include "sys/strings.h"

struct SwitchCheck {
  bool accepted;  // every argument is one of the six switches
  bool silent;    // "-silent" is among them
};

// Examines `arguments` (element 0, the program's name, is skipped) in order
// and stops at the first one that is not a switch.
SwitchCheck CheckSwitches(const std::vector<WString>& arguments);
