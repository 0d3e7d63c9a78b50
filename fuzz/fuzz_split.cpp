// SplitString on arbitrary text and delimiters.
//
// Input: one control byte, then the delimiter, then the text.
//   bits 0-1 of the control byte: the delimiter's length less one (1 to 4 bytes)
//   bit 2: split through the double-byte code page 936 instead of the
//          system's (UTF-8), so that trimming steps over two-byte characters
//
// Checks, on every input:
// - entries already in the list stay in place;
// - the tokens are those of the tokenizer's rule, restated below as a scan
//   that tries the whole delimiter at each position;
// - never more tokens than non-overlapping occurrences of the delimiter
//   plus one, never more code units than the text has bytes;
// - no token begins or ends with whitespace (for a double-byte code page:
//   its narrow form, stepped by characters, as the trim sees it; in wide
//   form only where no zero byte cuts the token short);
// - with a one-byte delimiter there is nothing to break a match: the tokens
//   joined with the delimiter are the text with each piece of an ordinary
//   split trimmed, an empty last piece left out.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "sys/text.h"

namespace {

bool IsClassicSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trims bytes; right for UTF-8, where no whitespace byte is part of a
// longer character.
std::string TrimBytes(const std::string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsClassicSpace(static_cast<unsigned char>(s[begin]))) ++begin;
  while (end > begin && IsClassicSpace(static_cast<unsigned char>(s[end - 1]))) --end;
  return s.substr(begin, end - begin);
}

// The tokenizer's rule, untrimmed tokens: at each position read as much of
// the delimiter as matches. All of it: a cut. Part of it: those bytes are
// dropped and the byte that broke the match joins the token (it is not tried
// as the start of a new match). None: the byte joins the token. A partial
// match at the end is dropped; a last token of at least one byte is kept.
std::vector<std::string> RuleTokens(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> tokens;
  std::string token;
  size_t i = 0;
  while (i < text.size()) {
    size_t k = 0;
    while (k < delimiter.size() && i + k < text.size() && text[i + k] == delimiter[k]) ++k;
    if (k == delimiter.size()) {
      tokens.push_back(token);
      token.clear();
      i += k;
    } else if (i + k == text.size()) {
      break;
    } else {
      token.push_back(text[i + k]);
      i += k + 1;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

size_t NonOverlappingOccurrences(const std::string& text, const std::string& delimiter) {
  size_t count = 0;
  for (size_t at = text.find(delimiter); at != std::string::npos;
       at = text.find(delimiter, at + delimiter.size())) {
    ++count;
  }
  return count;
}

// An ordinary split at every occurrence of one byte.
std::vector<std::string> Pieces(const std::string& text, char delimiter) {
  std::vector<std::string> pieces(1);
  for (const char c : text) {
    if (c == delimiter) {
      pieces.emplace_back();
    } else {
      pieces.back().push_back(c);
    }
  }
  return pieces;
}

// The trimmed narrow token as the code page's characters see it: no
// whitespace byte in front, and its last character is not whitespace.
void CheckTrimmed(const std::string& raw, const CodePage& codePage) {
  const std::string trimmed = TrimAnsi(raw, codePage);
  FUZZ_REQUIRE(raw.find(trimmed) != std::string::npos);
  if (trimmed.empty()) return;
  FUZZ_REQUIRE(!IsClassicSpace(static_cast<unsigned char>(trimmed.front())));
  size_t last = 0;
  for (size_t i = 0; i < trimmed.size();) {
    last = i;
    i += codePage.IsLeadByte(static_cast<unsigned char>(trimmed[i])) && i + 1 < trimmed.size()
             ? 2
             : 1;
  }
  FUZZ_REQUIRE(last + 1 < trimmed.size() ||
               !IsClassicSpace(static_cast<unsigned char>(trimmed[last])));
}

bool IsWideSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t delimiterSize = 1 + (data[0] & 3);
  if (size < 1 + delimiterSize) return 0;
  static const std::unique_ptr<CodePage> cp936 = OpenCodePage(936);
  const bool doubleByte = (data[0] & 4) != 0;
  const CodePage& codePage = doubleByte ? *cp936 : SystemCodePage();
  const std::string delimiter(reinterpret_cast<const char*>(data) + 1, delimiterSize);
  const std::string text(reinterpret_cast<const char*>(data) + 1 + delimiterSize,
                         size - 1 - delimiterSize);

  CStringArray tokens{u"kept"};
  SplitString(text, delimiter, tokens, codePage);
  FUZZ_REQUIRE(!tokens.empty() && tokens[0] == u"kept");
  tokens.erase(tokens.begin());

  const std::vector<std::string> rule = RuleTokens(text, delimiter);
  FUZZ_REQUIRE(tokens.size() == rule.size());
  FUZZ_REQUIRE(tokens.size() <= NonOverlappingOccurrences(text, delimiter) + 1);
  size_t units = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    units += tokens[i].size();
    if (doubleByte) {
      CheckTrimmed(rule[i], codePage);
      FUZZ_REQUIRE(tokens[i] == AnsiToWide(TrimAnsi(rule[i], codePage), codePage));
    } else {
      FUZZ_REQUIRE(tokens[i] == AnsiToWide(TrimBytes(rule[i]), codePage));
      // The conversion stops at a zero byte, which may follow a blank; the
      // runner never delivers zero bytes, and the program's other texts come
      // from wide text that ends at its first zero.
      if (rule[i].find('\0') != std::string::npos) continue;
      FUZZ_REQUIRE(tokens[i].empty() ||
                   (!IsWideSpace(tokens[i].front()) && !IsWideSpace(tokens[i].back())));
    }
  }
  FUZZ_REQUIRE(units <= text.size());

  if (delimiterSize == 1 && !doubleByte) {
    std::vector<std::string> pieces = Pieces(text, delimiter[0]);
    if (pieces.back().empty()) pieces.pop_back();
    std::u16string joinedTokens;
    std::u16string joinedPieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const std::u16string separator = i == 0 ? u"" : AnsiToWide(delimiter, codePage);
      joinedPieces += separator + AnsiToWide(TrimBytes(pieces[i]), codePage);
      if (i < tokens.size()) joinedTokens += separator + tokens[i];
    }
    FUZZ_REQUIRE(tokens.size() == pieces.size());
    FUZZ_REQUIRE(joinedTokens == joinedPieces);
  }
  return 0;
}
