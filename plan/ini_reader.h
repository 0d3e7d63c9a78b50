// Our own profile reader, the system reader of both builds: parses the file's
// bytes and answers as the Windows private-profile reader does, apart from
// skipping a UTF-8 byte-order mark and reading values as the file's own
// Unicode text on request. The file access is a seam of its own, so that
// the platform supplies it and tests can fail it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "plan/profile.h"
#include "sys/codepage.h"

class IniFileSource {
 public:
  virtual ~IniFileSource() = default;
  // A text that changes whenever the file at `path` changes (its identity,
  // size and times); nullopt when there is no regular file at the path.
  virtual std::optional<std::string> Version(const WString& path) = 0;
  // The file's whole content; nullopt when it cannot be read.
  virtual std::optional<std::string> Read(const WString& path) = 0;
};

// The largest file the system's source reads: 4 MiB. A real configuration
// is a few kilobytes, and a thousand names and a thousand paths of 1023
// characters, each character three bytes of UTF-8, stay below it; anything
// larger is no configuration of this program.
constexpr size_t kIniFileSizeLimit = size_t{4} << 20;

// The files of the running system. Only a regular file counts: a folder, a
// pipe or a device at the path answers like a missing file, and no read ever
// waits on one. A file larger than kIniFileSizeLimit, whatever its size
// claims or however much it grows while it is read, cannot be read: nothing
// of it is held in memory. Files are opened for reading only and never
// locked against other programs.
IniFileSource& SystemIniFiles();

// A reader over `files` that decodes files without a byte-order mark through
// `codePage` (GetUnicodeString: as UTF-8). It keeps the last file it parsed
// for as long as the file's version stays the same, so that reading many keys
// parses the file once. Both arguments must outlive the reader.
std::unique_ptr<ProfileReader> MakeIniProfileReader(IniFileSource& files,
                                                    const CodePage& codePage);
