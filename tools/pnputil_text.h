// What the stand-in driver-store tool prints, in the shape of the English
// output of the real tool: every line ends in CR LF.
#pragma once

#include <string>
#include <vector>

#include "tools/driver_store.h"

// Exit code for a name that is not a published package of the store.
constexpr unsigned long kNotAnInstalledOemInf = 0xE000023Cul;

// The title line and the empty line after it.
std::string TitleText();

// The title, then one block per package, each followed by an empty line.
// Values are in UTF-8; the caller converts for the output code page.
std::string EnumerationText(const std::vector<DriverPackage>& packages);

// The lines after the title when a package was deleted.
std::string DeletedText(bool uninstall, bool force);

// The line after the title for a name that is not in the store.
std::string NotInstalledText();
