#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "plan/driver_records.h"
#include "sys/codepage.h"
#include "sys/text.h"

namespace {

// The list reads exactly as SplitString's tokens would, whatever the text:
// records of ASCII bytes, records beyond ASCII in the system's code page and
// in the double-byte code page 932, zero bytes, empty records, and more than
// one text appended; and it finds a text where the wide record holds it.
TEST(DriverRecordList, ReadsAsSplitStringsTokens) {
  const auto cp932 = OpenCodePage(932);
  const CodePage* const codePages[] = {&SystemCodePage(), cp932.get()};
  const char alphabet[] = {'\r', '\n', '\r', '\n', ' ', '\t', 'v', 'q', 'o', 'e', 'm', '.',
                           '1', '\0', '\x82', '\x81', '\xA0', '\x40', '\xE9'};
  const char* const delimiters[] = {"\r\n\r\n", ".", "oem"};
  const WString names[] = {u"vq", u"q.", u"oem1", u"o", u" v", u"\u00E9", u"", u"vqvqvqvqvqvqvq"};
  std::vector<TextFinder> finders;
  for (const WString& name : names) finders.emplace_back(name);
  std::mt19937 random(4321);
  for (int round = 0; round < 3000; ++round) {
    const CodePage& codePage = *codePages[round % 2];
    const std::string delimiter = delimiters[round % std::size(delimiters)];
    DriverRecordList records;
    CStringArray expected;
    for (int part = 0; part < 1 + round % 3 / 2; ++part) {
      std::string text;
      const size_t size = random() % 80;
      for (size_t i = 0; i < size; ++i) text.push_back(alphabet[random() % std::size(alphabet)]);
      SplitString(text, delimiter, expected, codePage);
      records.AppendSplit(text, delimiter, codePage);
    }

    ASSERT_EQ(records.size(), expected.size()) << "round " << round;
    EXPECT_EQ(records.empty(), expected.empty());
    CStringArray read(records.begin(), records.end());
    ASSERT_EQ(read, expected) << "round " << round;
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(records[i], expected[i]) << "round " << round;
      for (size_t n = 0; n < finders.size(); ++n) {
        ASSERT_EQ(records.Contains(i, finders[n]), expected[i].find(names[n]) != WString::npos)
            << "round " << round << " record " << i;
      }
    }
  }
}

TEST(DriverRecordList, ClearLeavesNoRecord) {
  DriverRecordList records;
  records.AppendSplit("a\r\n\r\nb\xE9", "\r\n\r\n", *OpenCodePage(1252));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], u"b\u00E9");
  records.clear();
  EXPECT_TRUE(records.empty());
  records.AppendSplit("c", "\r\n\r\n", SystemCodePage());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], u"c");
}

}  // namespace
