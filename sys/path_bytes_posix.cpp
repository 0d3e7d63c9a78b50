#include "sys/path_bytes_posix.h"

#include "sys/utf8.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry bytes 0x80..0xFF

// Length of the well-formed UTF-8 sequence at `i`, 0 when there is none.
size_t SequenceLength(std::string_view in, size_t i) {
  const unsigned char b0 = static_cast<unsigned char>(in[i]);
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 < 0x80) return 1;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // surrogates are not characters
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (in.size() - i <= need) return 0;
  for (size_t k = 1; k <= need; ++k) {
    const unsigned char b = static_cast<unsigned char>(in[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
  }
  return need + 1;
}

// Whether the unit at `i` carries a byte: U+DC80..U+DCFF standing alone, not
// the second half of a pair.
bool IsEscapedByte(std::u16string_view in, size_t i) {
  const char16_t c = in[i];
  if (c < 0xDC80 || c > 0xDCFF) return false;
  return i == 0 || in[i - 1] < 0xD800 || in[i - 1] > 0xDBFF;
}

}  // namespace

WString PathFromBytes(std::string_view in) {
  WString out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    // The run of well-formed sequences is text; the byte after it is not.
    size_t end = i;
    for (size_t length; end < in.size() && (length = SequenceLength(in, end)) != 0;) end += length;
    out += DecodeUtf8(in.substr(i, end - i));
    if (end < in.size()) {
      out.push_back(static_cast<char16_t>(kEscapeBase | static_cast<unsigned char>(in[end])));
    }
    i = end + 1;
  }
  return out;
}

AString PathToBytes(std::u16string_view in) {
  AString out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    // The run up to the next unit that carries a byte is text.
    size_t end = i;
    while (end < in.size() && !IsEscapedByte(in, end)) ++end;
    out += EncodeUtf8(in.substr(i, end - i));
    if (end < in.size()) out.push_back(static_cast<char>(in[end] & 0xFF));
    i = end + 1;
  }
  return out;
}
