// Text types shared by the whole program.
//
// Wide text is 16-bit code units on every platform, so that searches and
// lengths behave exactly as they do on Windows. Narrow text is bytes in the
// system's narrow code page (the ANSI code page on Windows, UTF-8 on Linux).
#pragma once

#include <string>
#include <string_view>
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

// Whether `part` occurs in `text`: the same answer as text.find(part) !=
// npos, found faster on long texts.
bool ContainsText(const WString& text, const WString& part);

// ContainsText for one `part` looked for in many texts.
class TextFinder {
 public:
  explicit TextFinder(WString part);
  bool In(const WString& text) const;
  // The same answer for the wide text whose code units are the bytes of
  // `ascii`, which holds only bytes below 0x80.
  bool InAscii(std::string_view ascii) const;

 private:
  WString part_;
  bool asciiPart_ = true;   // every unit of part_ is below 0x80
  std::string narrow_;      // part_ as bytes, when asciiPart_
  size_t anchor_ = 0;       // the code unit of part_ that is looked for first
  size_t byte_ = 0;         // which of its bytes memchr looks for
  unsigned char value_ = 0; // that byte; 0 when the unit is 0 itself
};

// Wide text from an ASCII literal (for fixed texts of the program).
WString WidenAscii(const char* ascii);
