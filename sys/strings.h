// Text types shared by the whole program.
//
// Wide text is 16-bit code units on every platform, so that searches and
// lengths behave exactly as they do on Windows. Narrow text is bytes in the
// system's narrow code page (the ANSI code page on Windows, UTF-8 on Linux).
#pragma once

#include <string>
#include <vector>

using WString = std::u16string;
using AString = std::string;

// Ordered list of wide strings: appended at the end, read by index, removed
// at the front.
using CStringArray = std::vector<WString>;

// Maps A-Z to a-z and leaves every other code unit as it is.
WString LowerAscii(WString text);

// Compares two texts whole, folding only A-Z (the "C" locale rule).
bool EqualsAsciiNoCase(const WString& a, const WString& b);

// Wide text from an ASCII literal (for fixed texts of the program).
WString WidenAscii(const char* ascii);
