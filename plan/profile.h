// Seam over the platform's initialisation-file ("private profile") reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sys/strings.h"

class ProfileReader {
 public:
  virtual ~ProfileReader() = default;

  // The value of `key` in `section` of the file at `path`, at most
  // `bufferSize` - 1 code units; "" when the file, section or key is missing.
  virtual WString GetString(const WString& section, const WString& key, size_t bufferSize,
                            const WString& path) = 0;

  // The integer that the value of `key` begins with; `defaultValue` when the
  // file or the key is missing or the value is empty.
  virtual int32_t GetInt(const WString& section, const WString& key, int32_t defaultValue,
                         const WString& path) = 0;
};

ProfileReader& SystemProfileReader();
