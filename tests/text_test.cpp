#include <gtest/gtest.h>

#include "sys/text.h"
#include "sys/utf8.h"

namespace {

struct SplitCase {
  const char* name;
  std::string text;
  std::string delimiter;
  CStringArray tokens;
};

class SplitStringTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTable, GivesTheProgramsOwnTokens) {
  const SplitCase& c = GetParam();
  CStringArray tokens;
  SplitString(c.text, c.delimiter, tokens);
  EXPECT_EQ(tokens, c.tokens);
}

const std::string kRecord =
    "Published Name:     oem7.infOriginal Name:      vqserial.inf";

INSTANTIATE_TEST_SUITE_P(
    Rows, SplitStringTable,
    ::testing::Values(
        SplitCase{"LinesOfARecordRunTogether", "a\r\nb\r\n\r\nd", "\r\n\r\n", {u"ab", u"d"}},
        SplitCase{"ThreeBreaks", "a\r\n\r\n\r\nb", "\r\n\r\n", {u"a", u"b"}},
        SplitCase{"FourBreaks", "a\r\n\r\n\r\n\r\nb", "\r\n\r\n", {u"a", u"", u"b"}},
        SplitCase{"BrokenMatchByteJoinsToken", "a\r\n\r\r\n\r\nb", "\r\n\r\n", {u"a\r\nb"}},
        SplitCase{"PartialMatchAtEndDropped", "ab\r\n", "\r\n\r\n", {u"ab"}},
        SplitCase{"DelimiterOnly", "\r\n\r\n", "\r\n\r\n", {u""}},
        SplitCase{"PublishedName", "Published Name: oem7", "oem", {u"Published Name:", u"7"}},
        SplitCase{"BrokenOem", "Name: oe7", "oem", {u"Name: 7"}},
        SplitCase{"NoRetryAfterBrokenMatch", "ooem12", "oem", {u"oem12"}},
        SplitCase{"BackToBackDots", "x.y..z", ".", {u"x", u"y", u"", u"z"}},
        SplitCase{"LeadingDot", ".a", ".", {u"", u"a"}},
        SplitCase{"TrailingDot", "a.", ".", {u"a"}},
        SplitCase{"BlanksAfterLastDot", "a.   ", ".", {u"a", u""}},
        SplitCase{"TrimmedInnerBlanksKept", "  a b  .d", ".", {u"a b", u"d"}},
        SplitCase{"RecordAtDots", kRecord, ".",
                  {u"Published Name:     oem7", u"infOriginal Name:      vqserial", u"inf"}},
        SplitCase{"EmptyText", "", "\r\n\r\n", {}},
        SplitCase{"WhitespaceTokenIsEmpty", "a.\t \r.b", ".", {u"a", u"", u"b"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(SplitString, AppendsAfterExistingEntries) {
  CStringArray tokens{u"kept"};
  SplitString("x.y", ".", tokens);
  EXPECT_EQ(tokens, (CStringArray{u"kept", u"x", u"y"}));
}

TEST(SplitString, NonAsciiBytesAreNeverTrimmed) {
  CStringArray tokens;
  SplitString(" \xC3\xA9 ", ".", tokens);  // U+00E9 in the UTF-8 or 1252 sense
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(WideToAnsi(tokens[0]), "\xC3\xA9");
}

// In a double-byte code page a byte after a lead byte belongs to the lead
// byte's character, so even a blank there is not trailing whitespace.
TEST(TrimAnsi, StepsByCharactersOfADoubleByteCodePage) {
  const auto cp932 = OpenCodePage(932);
  ASSERT_TRUE(cp932->IsLeadByte(0x82));
  EXPECT_FALSE(cp932->IsLeadByte('a'));
  EXPECT_EQ(TrimAnsi(" ab\x82 ", *cp932), "ab\x82 ");
  EXPECT_EQ(TrimAnsi(" ab\x82  ", *cp932), "ab\x82 ");
  EXPECT_EQ(TrimAnsi("\t\x82\xA0 \r\n", *cp932), "\x82\xA0");

  const auto utf8 = OpenCodePage(65001);
  EXPECT_EQ(TrimAnsi(" ab\x82 ", *utf8), "ab\x82");
}

TEST(SplitString, DoubleByteTextConvertsWhole) {
  const auto cp936 = OpenCodePage(936);
  CStringArray tokens;
  // "中文.x" in GBK, with a blank after the last character.
  SplitString("\xD6\xD0\xCE\xC4 .x", ".", tokens, *cp936);
  EXPECT_EQ(tokens, (CStringArray{u"\u4E2D\u6587", u"x"}));
}

TEST(CodePageConversion, EmptyAndAsciiRoundTrip) {
  EXPECT_EQ(WideToAnsi(u""), "");
  EXPECT_EQ(AnsiToWide(""), u"");
  EXPECT_EQ(AnsiToWide("pnputil /enum-drivers"), u"pnputil /enum-drivers");
  EXPECT_EQ(WideToAnsi(u"oem12.inf"), "oem12.inf");
}

TEST(CodePageConversion, StopsAtTheFirstZero) {
  EXPECT_EQ(WideToAnsi(WString(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(AnsiToWide(std::string("ab\0cd", 5)), u"ab");
}

TEST(CodePageConversion, UnrepresentableCharacterIsReplaced) {
  const auto cp1252 = OpenCodePage(1252);
  const AString narrow = WideToAnsi(u"a\u4E2Db", *cp1252);
  ASSERT_EQ(narrow.size(), 3u);
  EXPECT_EQ(narrow[0], 'a');
  EXPECT_EQ(narrow[2], 'b');
  EXPECT_NE(narrow[1], '\0');
  // Text valid in the code page survives the round trip.
  EXPECT_EQ(AnsiToWide(WideToAnsi(u"Stra\u00DFe", *cp1252), *cp1252), u"Stra\u00DFe");
}

TEST(CodePageConversion, Utf8DecodingReplacesMalformedSequences) {
  const CodePage& cp = SystemCodePage();
  EXPECT_EQ(cp.Utf8ToWide("\xC3\x9C" "bersicht"), u"\u00DCbersicht");
  EXPECT_EQ(cp.Utf8ToWide("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(cp.Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(cp.Utf8ToWide("a\xE2\x82"), u"a\uFFFD");
}

TEST(Utf8, EncodesAndDecodesLikeTheSystem) {
  EXPECT_EQ(EncodeUtf8(u"\u00DC\U0001F600"), "\xC3\x9C\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodeUtf8(WString(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(DecodeUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");            // an overlong form
}

}  // namespace
