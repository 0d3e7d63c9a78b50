// UTF-8 <-> UTF-16 conversion as Windows does it for CP_UTF8: each maximal
// ill-formed subsequence and each unpaired surrogate becomes U+FFFD.
#pragma once

#include <string_view>

#include "sys/strings.h"

WString DecodeUtf8(std::string_view utf8);
AString EncodeUtf8(std::u16string_view wide);

// Length of the well-formed UTF-8 sequence at `i` of `bytes` (i < size), 0
// when none starts there: the sequences that DecodeUtf8 turns into characters.
size_t Utf8SequenceLength(std::string_view bytes, size_t i);
