#include "sys/path_bytes_posix.h"

#include "sys/utf8.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // U+DC80..U+DCFF carry bytes 0x80..0xFF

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
    for (size_t length; end < in.size() && (length = Utf8SequenceLength(in, end)) != 0;) end += length;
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
