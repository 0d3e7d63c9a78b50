// Tokenizer and code-page conversions on which the planner rests.
#pragma once

#include "sys/codepage.h"
#include "sys/strings.h"

// Cuts `text` at each occurrence of `delimiter` by the program's own matching
// rule (a broken partial match is dropped, and the byte that breaks it is not
// tried as the start of a new match), trims each token, converts it to wide
// text and appends it to `tokens`.
void SplitString(AString text, AString delimiter, CStringArray& tokens,
                 const CodePage& codePage = SystemCodePage());

// Removes leading and trailing whitespace (" \t\n\v\f\r"), stepping over
// two-byte characters so that a trail byte is never taken for whitespace.
AString TrimAnsi(const AString& token, const CodePage& codePage);

// Both convert up to the first zero code unit or byte.
AString WideToAnsi(const WString& wide, const CodePage& codePage = SystemCodePage());
WString AnsiToWide(const AString& narrow, const CodePage& codePage = SystemCodePage());
