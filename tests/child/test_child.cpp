// A small program that the runner tests start as a child. Its first argument
// names what it does:
//   write N       N bytes of letters on standard output
//   stderr TEXT   TEXT on standard error only
//   stdin         reads standard input and says what it got
//   utf16 N       N times "ab" as 16-bit little-endian text
//   zeros         letters with zero bytes around the capture's read size
//   args ...      each further argument on a line of its own, in brackets
//   sleep MS      waits MS milliseconds, then exits
//   hex HEX       the bytes that HEX spells (two hex digits each), as they are
//   cwd           its current folder
//   handle V NAME "open" when handle (descriptor) V, decimal, is open on a
//                 file whose path ends with NAME, "closed" otherwise
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sys/runner.h"
#include "tests/child/child_io.h"

namespace {

void Put(const std::string& s, FILE* to = stdout) {
  std::fwrite(s.data(), 1, s.size(), to);
  std::fflush(to);
}

std::string Letters(size_t n) {
  std::string s(n, 'a');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  SetBinaryStandardStreams();
  if (argc < 2) return 1;
  const std::string mode = argv[1];
  if (mode == "write" && argc > 2) {
    const size_t total = std::strtoul(argv[2], nullptr, 10);
    const std::string all = Letters(total);
    // Uneven pieces, so that reads end at changing places.
    for (size_t at = 0, piece = 1000; at < all.size(); at += piece, piece = piece % 7000 + 1733) {
      Put(all.substr(at, piece));
    }
  } else if (mode == "stderr" && argc > 2) {
    Put(argv[2], stderr);
  } else if (mode == "stdin") {
    char buf[64];
    const size_t got = std::fread(buf, 1, sizeof buf, stdin);
    Put(got == 0 ? "stdin:end" : "stdin:" + std::to_string(got));
  } else if (mode == "utf16" && argc > 2) {
    const size_t n = std::strtoul(argv[2], nullptr, 10);
    std::string s;
    for (size_t i = 0; i < n; ++i) s.append("a\0b\0", 4);
    for (size_t at = 0; at < s.size(); at += 1001) Put(s.substr(at, 1001));
  } else if (mode == "zeros") {
    // A zero byte as the last byte of the first read, and zero bytes on both
    // sides of the boundary of the second.
    std::string s = Letters(kCaptureReadSize - 1);
    s.push_back('\0');
    s += "XY";
    s += Letters(kCaptureReadSize - 4);
    s.append("\0\0", 2);
    s += "Z";
    Put(s);
  } else if (mode == "args") {
    for (int i = 2; i < argc; ++i) Put(std::string("[") + argv[i] + "]\n");
  } else if (mode == "hex" && argc > 2) {
    const std::string hex = argv[2];
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    Put(bytes);
  } else if (mode == "cwd") {
    Put(CurrentFolder());
  } else if (mode == "handle" && argc > 3) {
    Put(HandleRefersTo(std::strtoull(argv[2], nullptr, 10), argv[3]) ? "open" : "closed");
  } else if (mode == "sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  } else {
    return 1;
  }
  return 0;
}
