// Linux file names are bytes, not text. The program's paths are wide text,
// so the Linux seams carry a name's bytes through wide text losslessly:
// UTF-8 sequences become their characters, and every byte that is not part
// of one becomes the lone code unit U+DC80..U+DCFF, which turns back into
// that same byte. A folder whose name is not UTF-8 is thus still found.
#pragma once

#include <string_view>

#include "sys/strings.h"

// The wide text of a file name's bytes.
WString PathFromBytes(std::string_view bytes);

// The bytes of a wide path: the inverse of PathFromBytes. Characters are
// written as UTF-8; a code unit U+DC80..U+DCFF standing alone is its byte,
// and any other lone surrogate is written as U+FFFD.
AString PathToBytes(std::u16string_view path);
