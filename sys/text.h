// Tokenizer and code-page conversions on which the planner rests.
#pragma once

#include <cstddef>
#include <string_view>

#include "sys/codepage.h"
#include "sys/strings.h"

// Cuts `text` at each occurrence of `delimiter` by the program's own matching
// rule (a broken partial match is dropped, and the byte that breaks it is not
// tried as the start of a new match), trims each token, converts it to wide
// text and appends it to `tokens`.
void SplitString(AString text, AString delimiter, CStringArray& tokens,
                 const CodePage& codePage = SystemCodePage());

// Receives the tokens of SplitTokensInPlace: each as where its bytes stand
// in the text, already trimmed and cut at a zero byte as SplitString would
// convert them.
class TokenSink {
 public:
  virtual ~TokenSink() = default;
  virtual void Token(size_t offset, size_t length) = 0;
};

// SplitString's rule without the conversion: the bytes of each token are
// moved towards the front of `text` (a token never needs more room than the
// text it came from), and `sink` learns where each now stands. Bytes of
// `text` outside the tokens it was told of are left undefined.
void SplitTokensInPlace(AString& text, std::string_view delimiter, TokenSink& sink,
                        const CodePage& codePage);

// Removes leading and trailing whitespace (" \t\n\v\f\r"), stepping over
// two-byte characters so that a trail byte is never taken for whitespace.
AString TrimAnsi(const AString& token, const CodePage& codePage);

// Both convert up to the first zero code unit or byte.
AString WideToAnsi(const WString& wide, const CodePage& codePage = SystemCodePage());
WString AnsiToWide(const AString& narrow, const CodePage& codePage = SystemCodePage());
