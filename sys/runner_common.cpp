#include <cstring>

#include "sys/runner.h"

namespace {
// Blocks are allocated as they fill; only the pages a capture writes to are
// ever touched, so a short output costs no more than one allocation.
constexpr size_t kCaptureBlockSize = size_t{1} << 20;
}  // namespace

char* CaptureBuffer::ReadSpace() {
  if (blocks_.empty() || kCaptureBlockSize - blocks_.back().used < kCaptureReadSize) {
    blocks_.push_back(Block{std::unique_ptr<char[]>(new char[kCaptureBlockSize]), 0});
  }
  return blocks_.back().bytes.get() + blocks_.back().used;
}

void CaptureBuffer::Keep(size_t count) {
  Block& block = blocks_.back();
  char* const begin = block.bytes.get() + block.used;
  const char* const end = begin + count;
  char* zero = static_cast<char*>(std::memchr(begin, '\0', count));
  if (zero == nullptr) {
    block.used += count;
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
  const size_t kept = static_cast<size_t>(to - begin);
  block.used += kept;
  kept_ += kept;
}

void CaptureBuffer::AppendTo(AString& output) {
  if (output.capacity() - output.size() < kept_) output.reserve(output.size() + kept_);
  for (Block& block : blocks_) {
    output.append(block.bytes.get(), block.used);
    block.bytes.reset();  // the copy and the blocks need not all be held at once
  }
  blocks_.clear();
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
