// Code-page seam: conversions between narrow and wide text.
#pragma once

#include <memory>
#include <string_view>

#include "sys/strings.h"

class CodePage {
 public:
  virtual ~CodePage() = default;

  // Narrow text in the system ANSI code page to wide text and back. What the
  // other side cannot express is replaced, never reported.
  virtual WString AnsiToWide(std::string_view narrow) const = 0;
  virtual AString WideToAnsi(std::u16string_view wide) const = 0;

  // True when the byte starts a two-byte character of the ANSI code page.
  virtual bool IsLeadByte(unsigned char byte) const = 0;

  // What a console tool wrote into a capture pipe, to wide text for the log.
  // A console tool writes in its console's code page: on Windows the OEM code
  // page (850 in Western Europe, 866 in Russia), not the ANSI one; UTF-8 on
  // Linux.
  virtual WString ConsoleOutputToWide(std::string_view narrow) const = 0;

  // UTF-8 to wide text; a malformed sequence becomes U+FFFD.
  virtual WString Utf8ToWide(std::string_view utf8) const = 0;
};

// The code pages of the running system.
const CodePage& SystemCodePage();

// A given Windows code page (932, 936, 1252, 65001, ...), for tests of text
// in code pages other than the system's.
std::unique_ptr<CodePage> OpenCodePage(unsigned windowsCodePage);
