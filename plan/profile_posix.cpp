// The profile reader on Linux: our own reader over the file system. File
// names are bytes (sys/path_bytes_posix.h); only regular files are read, so that a folder, a
// pipe or a device at the path answers like a missing file and never blocks.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "plan/ini_reader.h"
#include "sys/path_bytes_posix.h"

namespace {

std::string Describe(const struct stat& st) {
  return std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
         std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
         std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_ctim.tv_sec) + '.' +
         std::to_string(st.st_ctim.tv_nsec);
}

class PosixIniFiles final : public IniFileSource {
 public:
  std::optional<std::string> Version(const WString& path) override {
    struct stat st;
    if (stat(PathToBytes(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Describe(st);
  }

  std::optional<std::string> Read(const WString& path) override {
    const int fd = open(PathToBytes(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes = ReadAll(fd);
    close(fd);
    return bytes;
  }

 private:
  // Reads straight into the heap; one byte more than the limit is asked for,
  // so that a file that grew past it is noticed.
  static std::optional<std::string> ReadAll(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > kIniFileSizeLimit) {
      return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    for (;;) {
      if (got == bytes.size()) {
        if (bytes.size() > kIniFileSizeLimit) return std::nullopt;
        bytes.resize(std::min(bytes.size() * 2, kIniFileSizeLimit + 1));
      }
      const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
};

}  // namespace

IniFileSource& SystemIniFiles() {
  static PosixIniFiles files;
  return files;
}

ProfileReader& SystemProfileReader() {
  static const std::unique_ptr<ProfileReader> reader =
      MakeIniProfileReader(SystemIniFiles(), SystemCodePage());
  return *reader;
}
