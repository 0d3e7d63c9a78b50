#include "sys/strings.h"

#include <cstring>
#include <utility>

namespace {
char16_t FoldAscii(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// How seldom a code unit is expected in a text: letters by how rarely they
// occur in English, anything beyond ASCII above all of them.
int Rarity(char16_t c) {
  struct Table {
    int rank[128] = {};
    Table() {
      const char kCommonFirst[] = "etaoinshrdlcumwfgypbvkjxqz";
      for (int i = 0; i < 26; ++i) {
        rank[static_cast<unsigned char>(kCommonFirst[i])] = 10 + i;
        rank[static_cast<unsigned char>(kCommonFirst[i] - 'a' + 'A')] = 10 + i;
      }
      for (int d = '0'; d <= '9'; ++d) rank[d] = 5;
    }
  };
  static const Table table;
  return c >= 0x80 ? 100 : table.rank[c];
}
}  // namespace

WString LowerAscii(WString text) {
  for (char16_t& c : text) c = FoldAscii(c);
  return text;
}

bool EqualsAsciiNoCase(const WString& a, const WString& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

WString WidenAscii(const char* ascii) {
  WString out;
  for (; *ascii; ++ascii) out.push_back(static_cast<unsigned char>(*ascii));
  return out;
}

bool ContainsText(const WString& text, const WString& part) {
  return TextFinder(part).In(text);
}

TextFinder::TextFinder(WString part) : part_(std::move(part)) {
  // The rarest-looking code unit is found with memchr, one of its bytes at a
  // time; the whole of part_ is compared around each hit.
  for (size_t i = 1; i < part_.size(); ++i) {
    if (Rarity(part_[i]) > Rarity(part_[anchor_])) anchor_ = i;
  }
  for (const char16_t c : part_) {
    if (c >= 0x80) asciiPart_ = false;
    narrow_.push_back(static_cast<char>(c & 0x7F));
  }
  if (!asciiPart_) narrow_.clear();
  if (part_.empty()) return;
  unsigned char bytes[sizeof(char16_t)];
  std::memcpy(bytes, &part_[anchor_], sizeof bytes);
  byte_ = bytes[0] != 0 ? 0 : 1;
  value_ = bytes[byte_];
}

bool TextFinder::In(const WString& text) const {
  const size_t n = part_.size();
  if (n == 0) return true;
  if (n > text.size()) return false;
  if (value_ == 0) return text.find(part_) != WString::npos;

  constexpr size_t kUnit = sizeof(char16_t);
  const char16_t unit = part_[anchor_];
  const char* const all = reinterpret_cast<const char*>(text.data());
  // byte_ of each place where the anchor can stand with part_ inside text.
  size_t at = anchor_ * kUnit + byte_;
  const size_t end = (text.size() - n + anchor_) * kUnit + byte_ + 1;
  while (at < end) {
    const void* hit = std::memchr(all + at, value_, end - at);
    if (hit == nullptr) return false;
    const size_t offset = static_cast<size_t>(static_cast<const char*>(hit) - all);
    if ((offset - byte_) % kUnit != 0) {  // the other byte of a code unit
      at = offset + 1;
      continue;
    }
    const size_t index = (offset - byte_) / kUnit;
    if (text[index] == unit && text.compare(index - anchor_, n, part_) == 0) return true;
    at = offset + kUnit;
  }
  return false;
}

bool TextFinder::InAscii(std::string_view ascii) const {
  const size_t n = narrow_.size();
  if (part_.empty()) return true;
  // A unit beyond ASCII never stands in such a text.
  if (!asciiPart_ || n > ascii.size()) return false;
  const char unit = narrow_[anchor_];
  if (unit == '\0') return ascii.find(narrow_) != std::string_view::npos;
  // Look for the rarest-looking byte of the part, then compare around it.
  const char* const all = ascii.data();
  size_t at = anchor_;
  const size_t end = ascii.size() - n + anchor_ + 1;
  while (at < end) {
    const void* hit = std::memchr(all + at, unit, end - at);
    if (hit == nullptr) return false;
    const size_t index = static_cast<size_t>(static_cast<const char*>(hit) - all);
    if (std::memcmp(all + index - anchor_, narrow_.data(), n) == 0) return true;
    at = index + 1;
  }
  return false;
}
