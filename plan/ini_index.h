// The sections and keys of one initialisation file, found the way the
// Windows private-profile reader finds them. Used by our own profile reader
// where the system has none.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "sys/codepage.h"
#include "sys/strings.h"

// The file's text: after a UTF-16 LE byte-order mark as UTF-16 LE, otherwise
// through the ANSI code page (a UTF-8 byte-order mark is not recognised and
// stays part of the first line, as on Windows).
WString DecodeIniBytes(std::string_view bytes, const CodePage& codePage);

class IniIndex {
 public:
  explicit IniIndex(WString text);
  IniIndex(const IniIndex&) = delete;
  IniIndex& operator=(const IniIndex&) = delete;

  // The value of `key` in the first section named `section` (both names
  // compared folding A-Z only), trimmed and without one pair of enclosing
  // quotes; nullopt when the section or the key is missing. The view lives
  // as long as the index.
  std::optional<std::u16string_view> Find(const WString& section, const WString& key);

 private:
  struct Section {
    size_t bodyBegin = 0;  // text after the header line ...
    size_t bodyEnd = 0;    // ... up to the next header line
    bool keysIndexed = false;
    std::unordered_map<WString, std::u16string_view> keys;  // folded name -> value
  };

  void IndexKeys(Section& section) const;

  WString text_;
  // Only the first section of each folded name; the keys of a section are
  // indexed when it is first asked for, so a large file costs one pass plus
  // one pass over each section that is read.
  std::unordered_map<WString, Section> sections_;
};
