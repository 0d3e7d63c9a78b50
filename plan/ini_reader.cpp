#include "plan/ini_reader.h"

#include <new>

#include "plan/ini_index.h"

namespace {

using View = std::u16string_view;

// The value as a caller of the Windows reader receives it: its length wraps
// at 65 536 (the reader counts it in 16 bits), at most bufferSize - 1 units
// are copied, and the caller's text ends at the first zero unit.
WString DeliveredValue(View value, size_t bufferSize) {
  value = value.substr(0, value.size() % 65536);
  if (bufferSize == 0) return WString();
  value = value.substr(0, bufferSize - 1);
  return WString(value.substr(0, value.find(u'\0')));
}

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

// Leading blanks, an optional sign, then digits up to the first other
// character, accumulated modulo 2^32. No answer of Windows to "0x10" is
// known; we read a lower-case prefix "0x", "0o" or "0b" as base 16, 8 or 2
// ("0x10" is 16), which is how the system's string-to-integer conversion
// (RtlUnicodeStringToInteger, base 0) reads prefixes and what the Windows
// build answers under Wine, so both builds agree.
int32_t LeadingInteger(View text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= 0x09 && text[i] <= 0x0D))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == u'0') {
    const char16_t p = text[i + 1];
    base = p == u'x' ? 16 : p == u'o' ? 8 : p == u'b' ? 2 : 10;
    if (base != 10) i += 2;
  }
  uint32_t total = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i]);
    if (digit >= static_cast<int>(base)) break;
    total = total * base + static_cast<uint32_t>(digit);
  }
  return static_cast<int32_t>(negative ? 0u - total : total);
}

class IniProfileReader final : public ProfileReader {
 public:
  IniProfileReader(IniFileSource& files, const CodePage& codePage)
      : files_(files), codePage_(codePage) {}

  WString GetString(const WString& section, const WString& key, size_t bufferSize,
                    const WString& path) override {
    const std::optional<View> value = Lookup(section, key, path);
    return value ? DeliveredValue(*value, bufferSize) : WString();
  }

  ProfileText GetUnicodeString(const WString& section, const WString& key, size_t bufferSize,
                               const WString& path) override {
    IniIndex* index = Load(path) ? UnicodeIndex() : nullptr;
    const std::optional<View> value = index ? index->Find(section, key) : std::nullopt;
    if (!value) return ProfileText();
    View text = value->substr(0, bufferSize == 0 ? 0 : bufferSize - 1);
    text = text.substr(0, text.find(u'\0'));
    ProfileText result{WString(text), text.size() == value->size(), true};
    // Each unit is judged within the whole value: a pair that the buffer cuts
    // in two is no fault of the file, and the cut text keeps its first half.
    for (size_t i = 0; i < value->size(); ++i) {
      if (!IsUnpairedSurrogate(*value, i)) continue;
      result.wellFormed = false;
      if (i < result.text.size()) result.text[i] = u'\uFFFD';
    }
    return result;
  }

  int32_t GetInt(const WString& section, const WString& key, int32_t defaultValue,
                 const WString& path) override {
    const std::optional<View> value = Lookup(section, key, path);
    if (!value) return defaultValue;
    // Read as the string call delivers it, in a buffer far larger than any
    // number; what comes back empty gives the default.
    const WString text = DeliveredValue(*value, 65536);
    return text.empty() ? defaultValue : LeadingInteger(text);
  }

 private:
  std::optional<View> Lookup(const WString& section, const WString& key, const WString& path) {
    IniIndex* index = Load(path);
    if (index == nullptr) return std::nullopt;
    return index->Find(section, key);
  }

  // The parsed file at `path`, parsed again only when its version changed;
  // nullptr when it cannot be read.
  IniIndex* Load(const WString& path) {
    std::optional<std::string> version = files_.Version(path);
    if (!version) {
      cached_ = Cached();
      return nullptr;
    }
    if (cached_.path != path || cached_.version != *version) {
      cached_ = Cached();  // let go of the previous file first
      cached_.path = path;
      cached_.version = std::move(*version);
      Parse(path);
    }
    return cached_.index.get();
  }

  void Parse(const WString& path) {
    // A file too large for memory reads as a file that cannot be read.
    try {
      std::optional<std::string> bytes = files_.Read(path);
      if (!bytes) return;
      cached_.index = std::make_unique<IniIndex>(DecodeIniBytes(*bytes, codePage_));
      cached_.bytes = std::move(*bytes);
    } catch (const std::bad_alloc&) {
      cached_.index.reset();
    }
  }

  // The cached file (Load succeeded) parsed as its own Unicode text, on first
  // use; the bytes are kept only until then.
  IniIndex* UnicodeIndex() {
    if (!cached_.unicode) {
      try {
        cached_.unicode = std::make_unique<IniIndex>(DecodeIniBytesAsUnicode(cached_.bytes));
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
      std::string().swap(cached_.bytes);
    }
    return cached_.unicode.get();
  }

  struct Cached {
    WString path;
    std::string version;
    std::unique_ptr<IniIndex> index;    // through the ANSI code page
    std::string bytes;                  // until `unicode` is made
    std::unique_ptr<IniIndex> unicode;  // as the file's own Unicode text
  };

  IniFileSource& files_;
  const CodePage& codePage_;
  Cached cached_;
};

}  // namespace

std::unique_ptr<ProfileReader> MakeIniProfileReader(IniFileSource& files,
                                                    const CodePage& codePage) {
  return std::make_unique<IniProfileReader>(files, codePage);
}
