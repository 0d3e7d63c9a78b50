// Seam over the initialisation-file ("private profile") reader, so that tests
// can hand the configuration loader a fake.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sys/strings.h"

// A value read from the file's own Unicode text (see GetUnicodeString).
struct ProfileText {
  WString text;
  // False when the value went on past `text`: it was longer than the buffer
  // or held a zero code unit, so `text` is only its beginning.
  bool whole = true;
  // False when the value is not all text: it holds bytes that are no UTF-8,
  // or, in a UTF-16 file, a surrogate without its other half. `text` shows
  // each such place as U+FFFD, and so names something else.
  bool wellFormed = true;
};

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

  // The value of `key` in `section`, found as GetString finds it, but in the
  // file's own Unicode text: a file with the UTF-16 LE byte-order mark as
  // UTF-16 LE, any other file as UTF-8 whatever the ANSI code page. At most
  // `bufferSize` - 1 code units, up to a zero unit; the length never wraps as
  // GetString's does. "" (whole and well-formed) when the file, section or key
  // is missing.
  virtual ProfileText GetUnicodeString(const WString& section, const WString& key,
                                       size_t bufferSize, const WString& path) = 0;
};

ProfileReader& SystemProfileReader();
