// Our own profile reader (MakeIniProfileReader) over an in-memory file.
//
// Input: a section name, '\n', a key name, '\n', then the file's bytes. The
// names are decoded as UTF-8. Besides them the keys that the program reads
// are asked for too.
//
// Checks, on every input:
// - every value is shorter than the buffer it was read into, holds no zero
//   code unit, and is the start of the value read into a larger buffer (a
//   value is cut, never changed);
// - section and key names are found whatever the case of A-Z, and with
//   spaces around them;
// - a value read as the file's own Unicode text follows the same rules of
//   cutting, tells truly whether it was cut, holds whole no unpaired
//   surrogate (U+FFFD shows where the file holds no text, and it says so),
//   tells the same whatever buffer cuts it, and (the
//   code page being UTF-8 here) is the string read, unpaired surrogates
//   shown as U+FFFD, whenever that could not wrap;
// - an integer read gives the default, whichever it is, exactly when the
//   string read is empty; otherwise it does not depend on the default, and a
//   decimal number at the start of the value is read as that number;
// - a reader that read other files before answers as a fresh one;
// - a file that is missing or cannot be read answers "" and the default.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/check.h"
#include "plan/ini_reader.h"
#include "sys/utf8.h"

namespace {

const WString kPath = u"/fuzz/uninstall_driver.ini";

// One file at kPath whose version changes with every new content.
class MemoryFile final : public IniFileSource {
 public:
  void Set(std::optional<std::string> bytes, bool readable = true) {
    bytes_ = std::move(bytes);
    readable_ = readable;
    ++version_;
  }
  std::optional<std::string> Version(const WString& path) override {
    if (path != kPath || !bytes_) return std::nullopt;
    return std::to_string(version_);
  }
  std::optional<std::string> Read(const WString& path) override {
    if (path != kPath || !bytes_ || !readable_) return std::nullopt;
    return bytes_;
  }

 private:
  std::optional<std::string> bytes_;
  bool readable_ = true;
  unsigned long long version_ = 0;
};

WString UpperAscii(WString s) {
  for (char16_t& c : s) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return s;
}

bool IsUnpaired(const WString& text, size_t i) {
  const char16_t c = text[i];
  if (c >= 0xD800 && c <= 0xDBFF) {
    return i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF;
  return false;
}

bool HasUnpairedSurrogate(const WString& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsUnpaired(text, i)) return true;
  }
  return false;
}

// `text` with each surrogate that lacks its other half shown as U+FFFD.
WString ShownAsText(WString text) {
  const WString original = text;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsUnpaired(original, i)) text[i] = u'\uFFFD';
  }
  return text;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D); }

// The value of a decimal number that the text begins with (after blanks and
// a sign), modulo 2^32; nullopt when the text does not begin so, or when a
// "0x", "0o" or "0b" prefix makes it another base.
std::optional<int32_t> LeadingDecimal(const WString& text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return std::nullopt;
  if (text[i] == u'0' && i + 1 < text.size() &&
      (text[i + 1] == u'x' || text[i + 1] == u'o' || text[i + 1] == u'b')) {
    return std::nullopt;
  }
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - u'0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

struct Answer {
  WString value;  // read into the largest buffer
  int32_t integer;
  ProfileText unicode;  // read into the largest buffer
  bool operator==(const Answer& other) const {
    return value == other.value && integer == other.integer &&
           unicode.text == other.unicode.text && unicode.whole == other.unicode.whole &&
           unicode.wellFormed == other.unicode.wellFormed;
  }
};

constexpr size_t kLargestBuffer = 65536;

Answer Ask(ProfileReader& reader, const WString& section, const WString& key) {
  const WString whole = reader.GetString(section, key, kLargestBuffer, kPath);
  FUZZ_REQUIRE(whole.size() < kLargestBuffer);
  FUZZ_REQUIRE(whole.find(u'\0') == WString::npos);
  for (const size_t buffer : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{200}, size_t{1024}}) {
    const WString cut = reader.GetString(section, key, buffer, kPath);
    FUZZ_REQUIRE(cut.size() < buffer || (buffer == 0 && cut.empty()));
    FUZZ_REQUIRE(cut == whole.substr(0, buffer == 0 ? 0 : buffer - 1));
  }
  FUZZ_REQUIRE(reader.GetString(UpperAscii(section), LowerAscii(key), kLargestBuffer, kPath) ==
               whole);
  FUZZ_REQUIRE(reader.GetString(LowerAscii(section), UpperAscii(key), kLargestBuffer, kPath) ==
               whole);
  FUZZ_REQUIRE(reader.GetString(u" " + section + u"  ", u"  " + key + u" ", kLargestBuffer,
                                kPath) == whole);

  const ProfileText unicode = reader.GetUnicodeString(section, key, kLargestBuffer, kPath);
  FUZZ_REQUIRE(unicode.text.size() < kLargestBuffer);
  FUZZ_REQUIRE(unicode.text.find(u'\0') == WString::npos);
  FUZZ_REQUIRE(!unicode.whole || unicode.text == ShownAsText(whole));
  FUZZ_REQUIRE(!unicode.whole || !HasUnpairedSurrogate(unicode.text));
  FUZZ_REQUIRE(!unicode.whole || unicode.wellFormed ||
               unicode.text.find(u'\uFFFD') != WString::npos);
  for (const size_t buffer : {size_t{1}, size_t{2}, size_t{200}, size_t{1024}}) {
    const ProfileText cut = reader.GetUnicodeString(section, key, buffer, kPath);
    FUZZ_REQUIRE(cut.text == unicode.text.substr(0, buffer - 1));
    FUZZ_REQUIRE(cut.whole == (unicode.whole && unicode.text.size() < buffer));
    FUZZ_REQUIRE(cut.wellFormed == unicode.wellFormed);
  }

  const int32_t a = reader.GetInt(section, key, -7, kPath);
  const int32_t b = reader.GetInt(section, key, 4711, kPath);
  if (whole.empty()) {
    FUZZ_REQUIRE(a == -7 && b == 4711);
  } else {
    FUZZ_REQUIRE(a == b);
    if (const std::optional<int32_t> decimal = LeadingDecimal(whole)) FUZZ_REQUIRE(a == *decimal);
  }
  return Answer{whole, a, unicode};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\n');
  if (first == std::string::npos) return 0;
  const size_t second = input.find('\n', first + 1);
  if (second == std::string::npos) return 0;
  const WString section = DecodeUtf8(std::string_view(input).substr(0, first));
  const WString key = DecodeUtf8(std::string_view(input).substr(first + 1, second - first - 1));
  const std::string file = input.substr(second + 1);

  const struct {
    const char16_t* section;
    const char16_t* key;
  } kProgramKeys[] = {{u"uninstall_driver_inf", u"1"},
                      {u"after_uninstall_delete_file", u"IsDelete"},
                      {u"uninstall_delete_file_path", u"1"}};

  MemoryFile fresh;
  fresh.Set(file);
  const std::unique_ptr<ProfileReader> freshReader = MakeIniProfileReader(fresh, SystemCodePage());

  // Kept across inputs: it has parsed other files before this one.
  static MemoryFile kept;
  static const std::unique_ptr<ProfileReader> keptReader =
      MakeIniProfileReader(kept, SystemCodePage());
  kept.Set(file);

  FUZZ_REQUIRE(Ask(*freshReader, section, key) == Ask(*keptReader, section, key));
  for (const auto& k : kProgramKeys) {
    FUZZ_REQUIRE(Ask(*freshReader, k.section, k.key) == Ask(*keptReader, k.section, k.key));
  }

  // The same reader once the file is gone, and while it cannot be read.
  for (const bool exists : {false, true}) {
    kept.Set(exists ? std::optional<std::string>(file) : std::nullopt, false);
    const Answer none = Ask(*keptReader, section, key);
    FUZZ_REQUIRE(none.value.empty() && none.integer == -7);
    FUZZ_REQUIRE(none.unicode.text.empty() && none.unicode.whole && none.unicode.wellFormed);
  }
  return 0;
}
