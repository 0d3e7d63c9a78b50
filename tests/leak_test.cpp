// The command runner over many runs: every capture and every detached start
// gives back the descriptors (Linux) or handles (Windows) that it took.
// Registered as a ctest test of its own ("resource_leaks").
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "sys/runner.h"
#include "tests/support/probe.h"

namespace {

// 1000 of each unless TORVANE_LEAK_ROUNDS says otherwise (tests/CMakeLists.txt
// sets fewer where starting a program is slow).
int Rounds() {
  const char* rounds = std::getenv("TORVANE_LEAK_ROUNDS");
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 1000;
}

AString Narrow(const WString& ascii) { return AString(ascii.begin(), ascii.end()); }

TEST(ResourceLeaks, CapturesAndDetachedStartsGiveBackTheirHandles) {
  const WString capture = BuiltProgram("test_child") + u" args x";
  const AString detached = Narrow(BuiltProgram("test_child") + u" args y");
  // The first start of a program may open handles that stay for the life of
  // the process (loader, console); they are not the runner's.
  AString warmup;
  ASSERT_TRUE(RunCommandCapture(capture, warmup));
  RunCommandDetached(detached);
  const size_t before = OpenHandleCount();

  const int rounds = Rounds();
  for (int i = 0; i < rounds; ++i) {
    AString out;
    ASSERT_TRUE(RunCommandCapture(capture, out)) << "round " << i;
    ASSERT_EQ(out, "[x]\n") << "round " << i;
  }
  EXPECT_EQ(OpenHandleCount(), before) << "after " << rounds << " captures";

  for (int i = 0; i < rounds; ++i) RunCommandDetached(detached);
  EXPECT_EQ(OpenHandleCount(), before) << "after " << rounds << " detached starts";
}

}  // namespace
