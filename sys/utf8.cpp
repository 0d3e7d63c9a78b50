#include "sys/utf8.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void PutUtf8(AString& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Widens the bytes below 0x80 at the start of `bytes` into code units at
// `out`; returns how many there were.
size_t WidenAscii(const char* bytes, size_t size, char16_t* out) {
  size_t n = 0;
  // Eight at a time while none of the eight has its top bit set.
  while (size - n >= 8) {
    // A copy of its own, which the stores below cannot alias.
    unsigned char eight[8];
    std::memcpy(eight, bytes + n, 8);
    uint64_t bits;
    std::memcpy(&bits, eight, 8);
    if ((bits & 0x8080808080808080ull) != 0) break;
    for (size_t k = 0; k < 8; ++k) out[n + k] = eight[k];
    n += 8;
  }
  while (n < size && static_cast<unsigned char>(bytes[n]) < 0x80) {
    out[n] = static_cast<unsigned char>(bytes[n]);
    ++n;
  }
  return n;
}

}  // namespace

WString DecodeUtf8(std::string_view in) {
  // No byte sequence gives more code units than it has bytes.
  WString out(in.size(), u'\0');
  char16_t* const o = &out[0];
  size_t n = 0;
  size_t i = 0;
  while (i < in.size()) {
    const size_t ascii = WidenAscii(in.data() + i, in.size() - i, o + n);
    n += ascii;
    i += ascii;
    if (i == in.size()) break;

    const unsigned char b0 = static_cast<unsigned char>(in[i]);
    size_t need;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      need = 1; cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      need = 2; cp = b0 & 0x0F;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      need = 3; cp = b0 & 0x07;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
    } else {
      o[n++] = static_cast<char16_t>(kReplacement);
      ++i;
      continue;
    }
    size_t used = 1;
    bool ok = true;
    for (size_t k = 0; k < need; ++k) {
      if (i + used >= in.size()) { ok = false; break; }
      const unsigned char b = static_cast<unsigned char>(in[i + used]);
      const unsigned char min = (k == 0) ? lo : 0x80;
      const unsigned char max = (k == 0) ? hi : 0xBF;
      if (b < min || b > max) { ok = false; break; }
      cp = (cp << 6) | (b & 0x3F);
      ++used;
    }
    if (!ok) {
      o[n++] = static_cast<char16_t>(kReplacement);
    } else if (cp >= 0x10000) {
      // Four bytes give two code units.
      cp -= 0x10000;
      o[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      o[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      o[n++] = static_cast<char16_t>(cp);
    }
    i += used;  // a maximal ill-formed prefix is replaced as one
  }
  out.resize(n);
  return out;
}

AString EncodeUtf8(std::u16string_view in) {
  AString out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char32_t c = in[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
        in[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    PutUtf8(out, c);
  }
  return out;
}

size_t Utf8SequenceLength(std::string_view bytes, size_t i) {
  const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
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
  if (bytes.size() - i <= need) return 0;
  for (size_t k = 1; k <= need; ++k) {
    const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
  }
  return need + 1;
}
