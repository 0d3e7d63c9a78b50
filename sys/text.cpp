#include "sys/text.h"

namespace {

bool IsClassicSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

void AppendToken(const AString& token, CStringArray& tokens, const CodePage& codePage) {
  tokens.push_back(AnsiToWide(TrimAnsi(token, codePage), codePage));
}

}  // namespace

AString TrimAnsi(const AString& token, const CodePage& codePage) {
  size_t begin = 0;
  while (begin < token.size() && IsClassicSpace(static_cast<unsigned char>(token[begin]))) {
    ++begin;
  }
  // Walk forward by characters so that the end of the last non-blank
  // character is known; a lead byte takes the byte after it along.
  size_t end = begin;
  size_t i = begin;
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
  return token.substr(begin, end - begin);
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
  for (const char b : text) {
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
