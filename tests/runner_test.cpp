/*
 * Checks the capture path used to run child programs. CaptureBuffer takes each read in two calls:
 * the bytes go into ReadSpace(), then Keep(n) commits n of them. AppendTo adds every kept byte
 * except zero bytes to the output and empties the buffer. RunCommandCapture and RunCommandDetached
 * are run against the test_child helper, whose first word picks what it does. The checks cover the
 * order and completeness of output, that standard error is captured, that standard input is empty,
 * how quotes split arguments, and that open handles stay the same.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sys/runner.h"
#include "tests/support/probe.h"

namespace {

// The helper program's command line with `args` widened from ASCII and appended after one blank.
WString Child(const char* args) { return RunnerProgram("test_child") + u" " + WidenAscii(args); }

// n letters cycling through the alphabet, so Letters(28) is "abcdefghijklmnopqrstuvwxyzab"; this
// is the text the child's "write" command is expected to produce.
std::string Letters(size_t n) {
  std::string s(n, 'a');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Puts `bytes` into the buffer as one read would.
void Read(CaptureBuffer& buffer, const std::string& bytes) {
  // Each simulated read is held to kCaptureReadSize bytes, the most that one read may place in
  // ReadSpace.
  ASSERT_LE(bytes.size(), kCaptureReadSize);
  std::copy(bytes.begin(), bytes.end(), buffer.ReadSpace());
  // Keep commits the bytes just copied, so it must come after the copy.
  buffer.Keep(bytes.size());
}

// Zero bytes are dropped inside a read and across reads, and an empty read adds nothing. The
// second AppendTo adds nothing because the first one emptied the buffer.
TEST(CaptureBuffer, KeepsEveryByteButZerosAndAppendsAfterExistingText) {
  CaptureBuffer buffer;
  Read(buffer, std::string("a\0b\0\0c", 6));
  Read(buffer, std::string("\0", 1));
  Read(buffer, "");
  Read(buffer, std::string("\0\0d\0", 4));
  AString out = "x";
  buffer.AppendTo(out);
  EXPECT_EQ(out, "xabcd");
  buffer.AppendTo(out);  // emptied by the first
  EXPECT_EQ(out, "xabcd");
}

// Many reads of changing lengths, short and full, with zero bytes at
// changing places, grow the buffer several times; every other byte comes
// back in order, after what the output held or as the whole of an empty one.
TEST(CaptureBuffer, LongOutputComesBackWholeAndInOrder) {
  // The loop runs twice: once appending after existing text and once into an empty output.
  for (const std::string before : {"before|", ""}) {
    SCOPED_TRACE("output held \"" + before + "\"");
    CaptureBuffer buffer;
    std::string expected;
    size_t letter = 0;
    // Reads go on until 4 << 20 = 4194304 non-zero bytes are expected.
    for (size_t read = 0; expected.size() < (4u << 20); ++read) {
      // Every third read is short, read % 17 bytes (read 3 gives 3 bytes). The other reads range
      // from 0 to kCaptureReadSize bytes, so some fill the whole read space.
      const size_t length = read % 3 == 0 ? read % 17 : (read * 7919) % (kCaptureReadSize + 1);
      std::string bytes(length, '\0');
      for (size_t i = 0; i < bytes.size(); ++i) {
        // The zero positions shift from read to read: read 1 has zeros at i = 12, 25, 38 and so
        // on.
        if ((i + read) % 13 == 0) continue;  // stays a zero byte
        // The letter counter runs across reads, so the order of the output can be checked.
        bytes[i] = static_cast<char>('a' + letter++ % 26);
        expected.push_back(bytes[i]);
      }
      Read(buffer, bytes);
    }
    AString out = before;
    buffer.AppendTo(out);
    EXPECT_EQ(out.size(), expected.size() + before.size());
    // Comparing with == keeps a failure from printing megabytes of text.
    EXPECT_TRUE(out == before + expected) << "captured text differs from what was read";
  }
}

TEST(RunCommandCapture, CapturesLongOutputWholeAndInOrder) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(Child("write 5000000"), out));
  EXPECT_EQ(out.size(), 5000000u);
  EXPECT_TRUE(out == Letters(5000000)) << "captured text differs from what the child wrote";
}

TEST(RunCommandCapture, CapturesStandardError) {
  AString out;
  // Text written only to standard error lands in the same output.
  ASSERT_TRUE(RunCommandCapture(Child("stderr only-on-stderr"), out));
  EXPECT_EQ(out, "only-on-stderr");
}

TEST(RunCommandCapture, ChildReadingStandardInputGetsNothing) {
  AString out;
  // The child finds the end of its input at once.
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
  // A quoted stretch keeps its blank, and the empty quotes in c""d join the word into "cd".
  ASSERT_TRUE(RunCommandCapture(Child("args \"a b\" c\"\"d \"Velquor Link Agent Service\""), out));
  EXPECT_EQ(out, "[a b]\n[cd]\n[Velquor Link Agent Service]\n");
}

// Zero bytes are left out wherever the reads happen to end.
TEST(RunCommandCapture, ZeroBytesAtReadBoundariesLoseNoText) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(Child("zeros"), out));
  EXPECT_EQ(out, Letters(kCaptureReadSize - 1) + "XY" + Letters(kCaptureReadSize - 4) + "Z");

  AString wide;
  // The UTF-16 text's zero bytes are dropped as well, so 3000 copies of "ab" come back as plain
  // bytes.
  ASSERT_TRUE(RunCommandCapture(Child("utf16 3000"), wide));
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "ab";
  EXPECT_EQ(wide, expected);
}

TEST(RunCommandCapture, MissingProgramLeavesOutputAndHandlesAlone) {
  // Both a missing program and an empty command line fail without touching `out` or leaving a
  // handle open.
  const size_t before = OpenHandleCount();
  AString out = "unchanged";
  EXPECT_FALSE(RunCommandCapture(u"torvane-no-such-program-4711 /x", out));
  EXPECT_FALSE(RunCommandCapture(u"", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_EQ(OpenHandleCount(), before);
}

TEST(RunCommandCapture, LeavesNoHandleOpen) {
  AString warmup;
  // A first run comes before the count, so anything opened once on first use is already in
  // `before`.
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
    // RunCommandDetached takes a narrow line, so the wide command is narrowed one unit at a time.
    for (char16_t c : Child("sleep 2000")) line.push_back(static_cast<char>(c));
    // The children sleep and are still running when handles are counted, so a detached start keeps
    // no handle to its child.
    RunCommandDetached(line);
  }
  RunCommandDetached("torvane-no-such-program-4711");
  EXPECT_EQ(OpenHandleCount(), before);
}

}  // namespace
