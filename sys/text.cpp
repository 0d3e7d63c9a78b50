#include "sys/text.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace {

bool IsClassicSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where TrimAnsi's result starts and ends in `token`.
std::pair<size_t, size_t> TrimmedRange(std::string_view token, const CodePage& codePage) {
  size_t begin = 0;
  while (begin < token.size() && IsClassicSpace(static_cast<unsigned char>(token[begin]))) {
    ++begin;
  }
  if (begin == token.size()) return {begin, begin};

  // The last byte that is not whitespace; there is one, at `begin` or after.
  size_t last = token.size() - 1;
  while (IsClassicSpace(static_cast<unsigned char>(token[last]))) --last;

  // Only the characters from `last` on decide where the text ends, but a
  // two-byte character may start just before it. A byte that is no lead byte
  // always ends a character, so the character boundary nearest before `last`
  // lies after the last such byte.
  size_t i = last;
  while (i > begin && codePage.IsLeadByte(static_cast<unsigned char>(token[i - 1]))) --i;

  // From that boundary, walk forward by characters: a lead byte takes the
  // byte after it along, and such a pair is never whitespace.
  size_t end = i;
  while (i < token.size()) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    if (codePage.IsLeadByte(c) && i + 1 < token.size()) {
      i += 2;
      end = i;
    } else {
      ++i;
      if (!IsClassicSpace(c)) end = i;
    }
  }
  return {begin, end};
}

void AppendToken(std::string_view token, CStringArray& tokens, const CodePage& codePage) {
  const std::pair<size_t, size_t> range = TrimmedRange(token, codePage);
  std::string_view trimmed = token.substr(range.first, range.second - range.first);
  // As AnsiToWide: up to the first zero byte.
  trimmed = trimmed.substr(0, trimmed.find('\0'));
  tokens.push_back(codePage.AnsiToWide(trimmed));
}

}  // namespace

AString TrimAnsi(const AString& token, const CodePage& codePage) {
  const std::pair<size_t, size_t> range = TrimmedRange(token, codePage);
  return token.substr(range.first, range.second - range.first);
}

void SplitString(AString text, AString delimiter, CStringArray& tokens,
                 const CodePage& codePage) {
  if (delimiter.empty()) {
    // Callers never pass one; take the whole text as one token.
    if (!text.empty()) AppendToken(text, tokens, codePage);
    return;
  }
  AString token;
  size_t matched = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    if (matched == 0) {
      // Outside a match every byte but the delimiter's first joins the token:
      // take them all up to the next such byte at once.
      const void* first = std::memchr(at, delimiter[0], static_cast<size_t>(end - at));
      const char* stop = first != nullptr ? static_cast<const char*>(first) : end;
      token.append(at, stop);
      at = stop;
      if (at == end) break;
    }
    // One byte by the matching rule.
    const char b = *at++;
    if (b == delimiter[matched]) {
      ++matched;
    } else {
      matched = 0;
    }
    if (matched == delimiter.size()) {
      AppendToken(token, tokens, codePage);
      token.clear();
      matched = 0;
    } else if (matched == 0) {
      token.push_back(b);
    }
  }
  if (!token.empty()) AppendToken(token, tokens, codePage);
}

AString WideToAnsi(const WString& wide, const CodePage& codePage) {
  const size_t end = wide.find(u'\0');
  return codePage.WideToAnsi(std::u16string_view(wide).substr(0, end));
}

WString AnsiToWide(const AString& narrow, const CodePage& codePage) {
  const size_t end = narrow.find('\0');
  return codePage.AnsiToWide(std::string_view(narrow).substr(0, end));
}
