// The profile reader on Linux: our own reader over the file system. File
// names are bytes (sys/path_bytes_posix.h); only regular files are read, so that a folder, a
// pipe or a device at the path answers like a missing file and never blocks.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  static std::optional<std::string> ReadAll(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n == 0) return bytes;
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      bytes.append(chunk, static_cast<size_t>(n));
    }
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
