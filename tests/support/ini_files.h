// Helpers for tests that hand the profile reader real files.
#pragma once

#include <string>

#include "sys/strings.h"

// The bytes of `text` in UTF-16 LE after the FF FE byte-order mark.
std::string Utf16LeFile(const std::u16string& text);

// `count` times `unit`.
std::string Repeat(const std::string& unit, size_t count);
