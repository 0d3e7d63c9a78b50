#include "sys/text.h"

#include <algorithm>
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

}  // namespace

AString TrimAnsi(const AString& token, const CodePage& codePage) {
  const std::pair<size_t, size_t> range = TrimmedRange(token, codePage);
  return token.substr(range.first, range.second - range.first);
}

void SplitTokensInPlace(AString& text, std::string_view delimiter, TokenSink& sink,
                        const CodePage& codePage) {
  // Gives the token in [begin, end) of `text` to `sink`, trimmed and cut at
  // its first zero byte, as AnsiToWide would read it.
  const auto give = [&](size_t begin, size_t end) {
    const std::pair<size_t, size_t> range =
        TrimmedRange(std::string_view(text).substr(begin, end - begin), codePage);
    const std::string_view trimmed =
        std::string_view(text).substr(begin + range.first, range.second - range.first);
    sink.Token(begin + range.first, std::min(trimmed.size(), trimmed.find('\0')));
  };
  if (delimiter.empty()) {
    // Callers never pass one; take the whole text as one token.
    if (!text.empty()) give(0, text.size());
    return;
  }
  // The token being collected is text[token, write); the next byte to look
  // at is text[read]. Bytes that join no token are dropped, so write never
  // passes read and the token can be built in place.
  char* const data = &text[0];
  const size_t size = text.size();
  size_t token = 0;
  size_t write = 0;
  size_t read = 0;
  size_t matched = 0;
  while (read < size) {
    if (matched == 0) {
      // Outside a match every byte but the delimiter's first joins the token:
      // take them all up to the next such byte at once.
      const void* first = std::memchr(data + read, delimiter[0], size - read);
      const size_t stop = first != nullptr ? static_cast<size_t>(static_cast<const char*>(first) - data) : size;
      if (write != read) std::memmove(data + write, data + read, stop - read);
      write += stop - read;
      read = stop;
      if (read == size) break;
    }
    // One byte by the matching rule.
    const char b = data[read++];
    if (b == delimiter[matched]) {
      ++matched;
    } else {
      matched = 0;
    }
    if (matched == delimiter.size()) {
      give(token, write);
      token = write;
      matched = 0;
    } else if (matched == 0) {
      data[write++] = b;
    }
  }
  if (write > token) give(token, write);
}

void SplitString(AString text, AString delimiter, CStringArray& tokens,
                 const CodePage& codePage) {
  class Converter final : public TokenSink {
   public:
    Converter(const AString& text, CStringArray& tokens, const CodePage& codePage)
        : text_(text), tokens_(tokens), codePage_(codePage) {}
    void Token(size_t offset, size_t length) override {
      tokens_.push_back(codePage_.AnsiToWide(std::string_view(text_).substr(offset, length)));
    }

   private:
    const AString& text_;
    CStringArray& tokens_;
    const CodePage& codePage_;
  };
  Converter converter(text, tokens, codePage);
  SplitTokensInPlace(text, delimiter, converter, codePage);
}

AString WideToAnsi(const WString& wide, const CodePage& codePage) {
  const size_t end = wide.find(u'\0');
  return codePage.WideToAnsi(std::u16string_view(wide).substr(0, end));
}

WString AnsiToWide(const AString& narrow, const CodePage& codePage) {
  const size_t end = narrow.find('\0');
  return codePage.AnsiToWide(std::string_view(narrow).substr(0, end));
}
