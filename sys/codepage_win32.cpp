// Code pages on Windows: the system's own conversions.
#include <windows.h>

#include <memory>
#include <vector>

#include "sys/codepage.h"

namespace {

// Two passes: the first call, with no buffer, measures the wide length, and the second fills a
// buffer of exactly that size. Empty input or a failed measure gives empty text.
WString ToWide(UINT cp, std::string_view s) {
  if (s.empty()) return WString();
  const int size = static_cast<int>(s.size());
  const int n = MultiByteToWideChar(cp, 0, s.data(), size, nullptr, 0);
  if (n <= 0) return WString();
  std::vector<wchar_t> buf(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, s.data(), size, buf.data(), n);
  return WString(reinterpret_cast<const char16_t*>(buf.data()), buf.size());
}

AString ToNarrow(UINT cp, std::u16string_view s) {
  if (s.empty()) return AString();
  const wchar_t* src = reinterpret_cast<const wchar_t*>(s.data());
  const int size = static_cast<int>(s.size());
  // The same measure-then-fill pattern as ToWide. No default character is passed, so the system's
  // own replacement stands in for what the code page cannot express.
  const int n = WideCharToMultiByte(cp, 0, src, size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return AString();
  std::vector<char> buf(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, src, size, buf.data(), n, nullptr, nullptr);
  return AString(buf.data(), buf.size());
}

// ansi_ serves AnsiToWide, WideToAnsi and IsLeadByte, and console_ serves only
// ConsoleOutputToWide. Utf8ToWide always uses CP_UTF8.
class Win32CodePage final : public CodePage {
 public:
  Win32CodePage(UINT ansi, UINT console) : ansi_(ansi), console_(console) {}
  WString AnsiToWide(std::string_view s) const override { return ToWide(ansi_, s); }
  AString WideToAnsi(std::u16string_view s) const override { return ToNarrow(ansi_, s); }
  bool IsLeadByte(unsigned char byte) const override {
    return IsDBCSLeadByteEx(ansi_, byte) != FALSE;
  }
  WString ConsoleOutputToWide(std::string_view s) const override { return ToWide(console_, s); }
  WString Utf8ToWide(std::string_view s) const override { return ToWide(CP_UTF8, s); }

 private:
  UINT ansi_;
  UINT console_;
};

}  // namespace

const CodePage& SystemCodePage() {
  // CP_ACP and CP_OEMCP name the running system's ANSI and OEM code pages.
  static const Win32CodePage system(CP_ACP, CP_OEMCP);
  return system;
}

std::unique_ptr<CodePage> OpenCodePage(unsigned windowsCodePage) {
  // Both roles take the given page, so console output is decoded like ANSI text: OpenCodePage(932)
  // reads both as Shift-JIS.
  return std::make_unique<Win32CodePage>(windowsCodePage, windowsCodePage);
}
