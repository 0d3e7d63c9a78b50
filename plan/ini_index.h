// The sections and keys of one initialisation file, found the way the
// Windows private-profile reader finds them. Used by our own profile reader
// where the system has none.
#pragma once

#include <optional>
#include <string_view>
#include <unordered_map>

#include "sys/codepage.h"
#include "sys/strings.h"

// The file's text as the Windows reader sees it: after a UTF-16 LE byte-order
// mark as UTF-16 LE, otherwise through the ANSI code page. Unlike Windows we
// skip a UTF-8 byte-order mark at the start, which would otherwise stick to
// the first line and hide the first section.
WString DecodeIniBytes(std::string_view bytes, const CodePage& codePage);

// The file's text as the Unicode it was written in: after a UTF-16 LE
// byte-order mark as UTF-16 LE, otherwise as UTF-8, with a UTF-8 byte-order
// mark at the start skipped. What is not text stays recognisable as an
// unpaired surrogate: UTF-16 keeps its own, and in UTF-8 each malformed
// sequence (where DecodeUtf8 would put U+FFFD) becomes the lone unit U+DFFF.
// Every character that shapes the file (line ends, brackets, '=', quotes,
// blanks) is ASCII, and no UTF-8 sequence holds an ASCII byte, so sections
// and keys are found here as in the file's bytes.
WString DecodeIniBytesAsUnicode(std::string_view bytes);

// Whether the unit at `i` of `text` is a surrogate without its other half.
bool IsUnpairedSurrogate(std::u16string_view text, size_t i);

class IniIndex {
 public:
  explicit IniIndex(WString text);
  IniIndex(const IniIndex&) = delete;
  IniIndex& operator=(const IniIndex&) = delete;

  // The value of `key` in the first section named `section` (both names
  // stripped of surrounding spaces, not tabs, and compared folding A-Z
  // only), trimmed and without one pair of enclosing quotes; nullopt when the
  // section or the key is missing. The view lives as long as the index.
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
