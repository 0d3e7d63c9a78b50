#include <algorithm>

#include "sys/runner.h"

void AppendReadBytes(AString& output, const char* bytes, size_t count) {
  const char* end = bytes + count;
  while (bytes < end) {
    const char* zero = std::find(bytes, end, '\0');
    output.append(bytes, zero);
    bytes = zero == end ? end : zero + 1;
  }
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
