#include <gtest/gtest.h>

#include "sys/runner.h"
#include "tests/support/probe.h"

namespace {

WString Child(const char* args) { return BuiltProgram("test_child") + u" " + WidenAscii(args); }

std::string Letters(size_t n) {
  std::string s(n, 'a');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(AppendReadBytes, KeepsEveryByteButZeros) {
  AString out = "x";
  AppendReadBytes(out, "a\0b\0\0c", 6);
  AppendReadBytes(out, "\0", 1);
  AppendReadBytes(out, "d", 1);
  EXPECT_EQ(out, "xabcd");
}

TEST(RunCommandCapture, CapturesLongOutputWholeAndInOrder) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(Child("write 5000000"), out));
  EXPECT_EQ(out.size(), 5000000u);
  EXPECT_TRUE(out == Letters(5000000)) << "captured text differs from what the child wrote";
}

TEST(RunCommandCapture, CapturesStandardError) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(Child("stderr only-on-stderr"), out));
  EXPECT_EQ(out, "only-on-stderr");
}

TEST(RunCommandCapture, ChildReadingStandardInputGetsNothing) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(Child("stdin"), out));
  EXPECT_EQ(out, "stdin:end");
}

TEST(RunCommandCapture, AppendsAfterExistingText) {
  AString out = "before|";
  ASSERT_TRUE(RunCommandCapture(Child("args x"), out));
  EXPECT_EQ(out, "before|[x]\n");
}

TEST(RunCommandCapture, QuotedStretchesAreOneArgument) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(Child("args \"a b\" c\"\"d \"Velquor Link Agent Service\""), out));
  EXPECT_EQ(out, "[a b]\n[cd]\n[Velquor Link Agent Service]\n");
}

// Zero bytes are left out wherever the reads happen to end.
TEST(RunCommandCapture, ZeroBytesAtReadBoundariesLoseNoText) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(Child("zeros"), out));
  EXPECT_EQ(out, Letters(2046) + "XY" + Letters(2043) + "Z");

  AString wide;
  ASSERT_TRUE(RunCommandCapture(Child("utf16 3000"), wide));
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "ab";
  EXPECT_EQ(wide, expected);
}

TEST(RunCommandCapture, MissingProgramLeavesOutputAndHandlesAlone) {
  const size_t before = OpenHandleCount();
  AString out = "unchanged";
  EXPECT_FALSE(RunCommandCapture(u"torvane-no-such-program-4711 /x", out));
  EXPECT_FALSE(RunCommandCapture(u"", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(OpenHandleCount(), before);
}

TEST(RunCommandCapture, LeavesNoHandleOpen) {
  AString warmup;
  RunCommandCapture(Child("args warm"), warmup);
  const size_t before = OpenHandleCount();
  for (int i = 0; i < 50; ++i) {
    AString out;
    ASSERT_TRUE(RunCommandCapture(Child("write 3000"), out));
    ASSERT_EQ(out.size(), 3000u);
  }
  EXPECT_EQ(OpenHandleCount(), before);
}

TEST(RunCommandDetached, LeavesNoHandleOpen) {
  RunCommandDetached("torvane-no-such-program-4711");
  const size_t before = OpenHandleCount();
  for (int i = 0; i < 20; ++i) {
    AString line;
    for (char16_t c : Child("sleep 2000")) line.push_back(static_cast<char>(c));
    RunCommandDetached(line);
  }
  RunCommandDetached("torvane-no-such-program-4711");
  EXPECT_EQ(OpenHandleCount(), before);
}

}  // namespace
