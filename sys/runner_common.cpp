#include <algorithm>
#include <cstring>

#include "sys/memory.h"
#include "sys/runner.h"

namespace {
// The first room taken; from kFastGrowthFrom on the room grows fourfold, so
// that a long output is copied and moved into fresh memory fewer times; and
// from what size on the buffer asks for large pages.
constexpr size_t kFirstCapacity = size_t{16} << 10;
constexpr size_t kFastGrowthFrom = size_t{1} << 20;
constexpr size_t kLargePagesFrom = size_t{2} << 20;
}  // namespace

char* CaptureBuffer::ReadSpace() {
  const size_t needed = kept_ + readSize_;
  if (bytes_.capacity() < needed) {
    // Growing by a factor: every byte is copied at most about once in all,
    // however long the output.
    size_t capacity = std::max(bytes_.capacity(), kFirstCapacity);
    while (capacity < needed) capacity *= capacity < kFastGrowthFrom ? 2 : 4;
    AString grown;
    grown.reserve(capacity);
    if (grown.capacity() >= kLargePagesFrom) PreferLargePages(&grown[0], grown.capacity());
    grown.append(bytes_, 0, kept_);
    bytes_.swap(grown);
  }
  // The string's size stays at the end of the room used so far, so each
  // byte of it is filled in (with zeros) once, not before every read.
  if (bytes_.size() < needed) bytes_.resize(needed);
  return &bytes_[kept_];
}

void CaptureBuffer::Keep(size_t count) {
  char* const begin = &bytes_[kept_];
  const char* const end = begin + count;
  char* zero = static_cast<char*>(std::memchr(begin, '\0', count));
  if (zero == nullptr) {
    kept_ += count;
    return;
  }
  // Close up the bytes after each zero.
  char* to = zero;
  const char* from = zero + 1;
  while (from < end) {
    const char* next = static_cast<const char*>(std::memchr(from, '\0', static_cast<size_t>(end - from)));
    if (next == nullptr) next = end;
    std::memmove(to, from, static_cast<size_t>(next - from));
    to += next - from;
    from = next + 1;
  }
  kept_ += static_cast<size_t>(to - begin);
}

void CaptureBuffer::AppendTo(AString& output) {
  bytes_.resize(kept_);
  if (output.empty()) {
    output.swap(bytes_);  // no copy of a long output
  } else {
    output.append(bytes_);
  }
  AString().swap(bytes_);
  kept_ = 0;
}

namespace {
class SystemRunner final : public CommandRunner {
 public:
  bool Capture(WString commandLine, AString& output) override {
    return RunCommandCapture(std::move(commandLine), output);
  }
  void Detached(const AString& commandLine) override { RunCommandDetached(commandLine); }
};
}  // namespace

CommandRunner& SystemCommandRunner() {
  static SystemRunner runner;
  return runner;
}
