// The command runner over many runs: every capture and every detached start
// gives back the descriptors (Linux) or handles (Windows) that it took.
// Registered as a ctest test of its own ("resource_leaks").
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "sys/runner.h"
#include "sys/utf8.h"
#include "tests/support/probe.h"

namespace {

// Of each kind of start. A start that leaks shows in the count after one
// round; the many rounds are for leaks on rarer paths. Under Wine every
// hidden child gets a console of its own, which makes a start take a tenth of
// a second or more: there the test keeps to fewer rounds so that it takes
// about a minute, not several.
#ifdef _WIN32
constexpr int kRounds = 250;
#else
constexpr int kRounds = 1000;
#endif

AString Narrow(const WString& ascii) { return AString(ascii.begin(), ascii.end()); }

// The count that the checks below rest on sees a file opened and closed.
TEST(ResourceLeaks, HandleCountSeesAFileOpenAndClose) {
  const size_t before = OpenHandleCount();
  EXPECT_GT(before, 0u);
  const std::string file = EncodeUtf8(TestFolder()) + "fixtures/enum/empty.txt";
  std::FILE* open = std::fopen(file.c_str(), "rb");
  ASSERT_NE(open, nullptr) << file;
  EXPECT_EQ(OpenHandleCount(), before + 1);
  std::fclose(open);
  EXPECT_EQ(OpenHandleCount(), before);
}

TEST(ResourceLeaks, CapturesAndDetachedStartsGiveBackTheirHandles) {
  const WString capture = RunnerProgram("test_child") + u" args x";
  const AString detached = Narrow(RunnerProgram("test_child") + u" sleep 0");
  // The first start of a program may open handles that stay for the life of
  // the process (loader, console); they are not the runner's.
  AString warmup;
  RunCommandCapture(capture, warmup);
  RunCommandDetached(detached);
  const size_t before = OpenHandleCount();

  // Under load, Wine now and then fails to start a process (CreateProcessW
  // with ERROR_INTERNAL_ERROR, about once in a few thousand starts). A start
  // that fails must leave the output alone and give its handles back too.
  int failed = 0;
  for (int i = 0; i < kRounds; ++i) {
    AString out;
    if (RunCommandCapture(capture, out)) {
      ASSERT_EQ(out, "[x]\n") << "round " << i;
    } else {
      ASSERT_EQ(out, "") << "round " << i;
      ++failed;
    }
  }
  EXPECT_LE(failed, kRounds / 100) << "captures that could not start";
  EXPECT_EQ(OpenHandleCount(), before) << "after " << kRounds << " captures";

  for (int i = 0; i < kRounds; ++i) RunCommandDetached(detached);
  EXPECT_EQ(OpenHandleCount(), before) << "after " << kRounds << " detached starts";
}

}  // namespace
