// Code pages on Linux: the narrow encoding is UTF-8. Other code pages (for
// tests of double-byte behaviour) go through iconv.
#include <errno.h>
#include <iconv.h>

#include <array>
#include <memory>
#include <type_traits>

#include "sys/codepage.h"
#include "sys/utf8.h"

namespace {

class Utf8CodePage final : public CodePage {
 public:
  WString AnsiToWide(std::string_view s) const override { return DecodeUtf8(s); }
  AString WideToAnsi(std::u16string_view s) const override { return EncodeUtf8(s); }
  // No byte of UTF-8 that can be whitespace is ever part of a longer
  // character, so no stepping is needed.
  bool IsLeadByte(unsigned char) const override { return false; }
  WString ConsoleOutputToWide(std::string_view s) const override { return DecodeUtf8(s); }
  WString Utf8ToWide(std::string_view s) const override { return DecodeUtf8(s); }
};

// Runs iconv over `in`, replacing what cannot be converted with `replacement`
// and skipping `unit` input bytes per failure.
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view replacement, size_t unit) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  std::array<char, 4096> buf;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  while (left > 0) {
    char* dst = buf.data();
    size_t room = buf.size();
    const size_t rc = iconv(cd, &src, &left, &dst, &room);
    out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a truncated character at the end): replace and skip.
    out.append(replacement);
    const size_t skip = left < unit ? left : unit;
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

WString FromUtf16Le(const std::string& bytes) {
  WString out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::string ToUtf16Le(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Code page 1252 leaves five bytes unassigned; Windows maps each to the C1
// control of the same value and back, where iconv knows no character.
bool IsCp1252Gap(unsigned value) {
  return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

class IconvCodePage final : public CodePage {
 public:
  explicit IconvCodePage(std::string name) : name_(std::move(name)), c1Gaps_(name_ == "CP1252") {
    for (int b = 0x80; b < 0x100; ++b) {
      const char byte = static_cast<char>(b);
      iconv_t cd = iconv_open("UTF-16LE", name_.c_str());
      if (cd == reinterpret_cast<iconv_t>(-1)) break;
      char out[8];
      char* src = const_cast<char*>(&byte);
      size_t left = 1;
      char* dst = out;
      size_t room = sizeof out;
      const size_t rc = iconv(cd, &src, &left, &dst, &room);
      lead_[b] = (rc == static_cast<size_t>(-1) && errno == EINVAL);
      iconv_close(cd);
    }
  }
  WString AnsiToWide(std::string_view s) const override {
    WString out;
    ForEachRun(s, [&](std::string_view run, bool gap) {
      out += gap ? WString(1, static_cast<unsigned char>(run[0]))
                 : FromUtf16Le(Convert("UTF-16LE", name_.c_str(), run, std::string("?\0", 2), 1));
    });
    return out;
  }
  AString WideToAnsi(std::u16string_view s) const override {
    AString out;
    ForEachRun(s, [&](std::u16string_view run, bool gap) {
      out += gap ? AString(1, static_cast<char>(run[0]))
                 : Convert(name_.c_str(), "UTF-16LE", ToUtf16Le(run), "?", 2);
    });
    return out;
  }
  bool IsLeadByte(unsigned char byte) const override { return lead_[byte]; }
  WString ConsoleOutputToWide(std::string_view s) const override { return AnsiToWide(s); }
  WString Utf8ToWide(std::string_view s) const override { return DecodeUtf8(s); }

 private:
  // Calls `convert(run, gap)` for each stretch of `text` in order: one unit
  // of a code-page gap alone (gap true), or the text between such units.
  template <typename Char, typename Convert>
  void ForEachRun(std::basic_string_view<Char> text, Convert convert) const {
    size_t begin = 0;
    for (size_t i = 0; c1Gaps_ && i < text.size(); ++i) {
      if (!IsCp1252Gap(static_cast<std::make_unsigned_t<Char>>(text[i]))) continue;
      if (i > begin) convert(text.substr(begin, i - begin), false);
      convert(text.substr(i, 1), true);
      begin = i + 1;
    }
    if (begin < text.size()) convert(text.substr(begin), false);
  }

  std::string name_;
  bool c1Gaps_;
  std::array<bool, 256> lead_{};
};

}  // namespace

const CodePage& SystemCodePage() {
  static const Utf8CodePage utf8;
  return utf8;
}

std::unique_ptr<CodePage> OpenCodePage(unsigned windowsCodePage) {
  if (windowsCodePage == 65001) return std::make_unique<Utf8CodePage>();
  return std::make_unique<IconvCodePage>("CP" + std::to_string(windowsCodePage));
}
