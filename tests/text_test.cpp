#include <gtest/gtest.h>

#include <iterator>
#include <random>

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

// The matching rule in its plainest form, byte by byte, for comparison.
std::vector<std::string> PlainSplit(const std::string& text, const std::string& delimiter) {
  std::vector<std::string> tokens;
  std::string token;
  size_t matched = 0;
  for (const char b : text) {
    matched = b == delimiter[matched] ? matched + 1 : 0;
    if (matched == delimiter.size()) {
      tokens.push_back(token);
      token.clear();
      matched = 0;
    } else if (matched == 0) {
      token.push_back(b);
    }
  }
  if (!token.empty()) tokens.push_back(token);
  return tokens;
}

// Trimming in its plainest form: a walk by characters from the start.
std::string PlainTrim(const std::string& token, const CodePage& codePage) {
  auto space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t begin = 0;
  while (begin < token.size() && space(static_cast<unsigned char>(token[begin]))) ++begin;
  size_t end = begin;
  for (size_t i = begin; i < token.size();) {
    const unsigned char c = static_cast<unsigned char>(token[i]);
    if (codePage.IsLeadByte(c) && i + 1 < token.size()) {
      i += 2;
      end = i;
    } else {
      ++i;
      if (!space(c)) end = i;
    }
  }
  return token.substr(begin, end - begin);
}

// Random texts full of near matches, blanks and (in code page 932) lead
// bytes followed by blanks or by other lead bytes.
TEST(SplitString, TokensAreThoseOfTheMatchingRuleTrimmed) {
  const auto cp932 = OpenCodePage(932);
  const char alphabet[] = {'\r', '\n', '\r', '\n', ' ', '\t', 'a', 'o', 'e', 'm', '.',
                           '\x82', '\x81', '\xA0', '\x40'};
  const char* const delimiters[] = {"\r\n\r\n", ".", "oem"};
  std::mt19937 random(1234);
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    const size_t size = random() % 60;
    for (size_t i = 0; i < size; ++i) text.push_back(alphabet[random() % std::size(alphabet)]);
    const std::string delimiter = delimiters[round % 3];
    const CodePage& codePage = round % 2 ? *cp932 : SystemCodePage();

    CStringArray expected;
    for (const std::string& token : PlainSplit(text, delimiter)) {
      expected.push_back(AnsiToWide(PlainTrim(token, codePage), codePage));
    }
    CStringArray tokens;
    SplitString(text, delimiter, tokens, codePage);
    ASSERT_EQ(tokens, expected) << "round " << round;
    ASSERT_EQ(TrimAnsi(text, codePage), PlainTrim(text, codePage)) << "round " << round;
  }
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

// The five bytes that code page 1252 leaves unassigned stand for the C1
// controls of the same value, both ways, as on Windows.
TEST(CodePageConversion, Cp1252UnassignedBytesAreC1Controls) {
  const auto cp1252 = OpenCodePage(1252);
  const std::string bytes = "\x81" "a\x80\x8D\x8F\x90\x9D" "b\x9F\x81";
  const WString wide = u"\u0081a\u20AC\u008D\u008F\u0090\u009Db\u0178\u0081";
  EXPECT_EQ(cp1252->AnsiToWide(bytes), wide);
  EXPECT_EQ(cp1252->WideToAnsi(wide), bytes);
  EXPECT_EQ(cp1252->AnsiToWide("\x8D"), u"\u008D");
  EXPECT_EQ(cp1252->WideToAnsi(u"\u0081\u4E2D\u009D"), "\x81?\x9D");
}

TEST(CodePageConversion, Utf8DecodingReplacesMalformedSequences) {
  const CodePage& cp = SystemCodePage();
  EXPECT_EQ(cp.Utf8ToWide("\xC3\x9C" "bersicht"), u"\u00DCbersicht");
  EXPECT_EQ(cp.Utf8ToWide("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(cp.Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(cp.Utf8ToWide("a\xE2\x82"), u"a\uFFFD");
}

// Long runs of ASCII are converted eight bytes at a time: whatever follows a
// run, at whatever place, still decodes as it would after a single byte.
TEST(Utf8, DecodesTextWithRunsOfAsciiOfEveryLength) {
  std::mt19937 random(99);
  const char16_t others[] = {0x00E9, 0x4E2D, 0xFFFD, 0x007F};
  for (int round = 0; round < 2000; ++round) {
    WString wide;
    while (wide.size() < 80) {
      const size_t run = random() % 20;
      for (size_t i = 0; i < run; ++i) wide.push_back(static_cast<char16_t>(u'a' + random() % 26));
      if (random() % 4 == 0) {
        wide += u"\U0001F600";  // a surrogate pair from four bytes
      } else {
        wide.push_back(others[random() % std::size(others)]);
      }
    }
    ASSERT_EQ(DecodeUtf8(EncodeUtf8(wide)), wide) << "round " << round;
  }
  EXPECT_EQ(DecodeUtf8("abcdefghijklmnop\xFFqrstuvwx\xE2\x82"), u"abcdefghijklmnop\uFFFDqrstuvwx\uFFFD");
  EXPECT_EQ(DecodeUtf8("abcdefgh\xC3\xA9" "abcdefgh"), u"abcdefgh\u00E9abcdefgh");
}

TEST(Utf8, EncodesAndDecodesLikeTheSystem) {
  EXPECT_EQ(EncodeUtf8(u"\u00DC\U0001F600"), "\xC3\x9C\xF0\x9F\x98\x80");
  EXPECT_EQ(EncodeUtf8(WString(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(DecodeUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");            // an overlong form
}

}  // namespace
