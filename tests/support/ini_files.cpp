/*
 * Builds byte strings for file tests: UTF-16 LE text behind its byte-order mark, and a unit
 * repeated.
 */
#include "tests/support/ini_files.h"

std::string Utf16LeFile(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // Low byte first: u'A' (0x0041) gives 41 then 00.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

std::string Repeat(const std::string& unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}
