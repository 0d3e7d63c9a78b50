// UTF-8 <-> UTF-16 conversion as Windows does it for CP_UTF8: each maximal
// ill-formed subsequence and each unpaired surrogate becomes U+FFFD.
#pragma once

#include <string_view>

#include "sys/strings.h"

WString DecodeUtf8(std::string_view utf8);
AString EncodeUtf8(std::u16string_view wide);
