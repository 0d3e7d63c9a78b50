// The system's profile reader on real files: on Linux our own reader, in the
// Windows build the system's (under Wine). Only answers on which Windows and
// Wine agree are held here, so both readers must give exactly these.
#include <gtest/gtest.h>

#include "plan/profile.h"
#include "sys/codepage.h"
#include "tests/support/ini_files.h"
#include "tests/support/scratch.h"

namespace {

struct StringCase {
  const char* name;
  std::string file;
  WString section;
  WString key;
  size_t bufferSize;
  WString expected;
};

class ProfileStringTable : public ::testing::TestWithParam<StringCase> {};

TEST_P(ProfileStringTable, AnswersAsWindowsAndWineBothDo) {
  const StringCase& c = GetParam();
  ScratchDir dir;
  dir.Write("case.ini", c.file);
  EXPECT_EQ(SystemProfileReader().GetString(c.section, c.key, c.bufferSize, dir.Wide("case.ini")),
            c.expected);
}

const std::string k250 = Repeat("a", 250);

INSTANTIATE_TEST_SUITE_P(
    Agreed, ProfileStringTable,
    ::testing::Values(
        StringCase{"CrLf", "[s]\r\nk=v\r\n", u"s", u"k", 200, u"v"},
        StringCase{"LfOnly", "[s]\nk=v\n", u"s", u"k", 200, u"v"},
        StringCase{"CrOnly", "[s]\rk=v\r", u"s", u"k", 200, u"v"},
        StringCase{"LineEndsMixed", "[s]\n\r\r\nj=w\rk=v\n\n", u"s", u"k", 200, u"v"},
        StringCase{"NoLastLineEnd", "[s]\r\nk=v", u"s", u"k", 200, u"v"},
        StringCase{"BlanksAroundEverything", " \t[ s \t]\t\r\n \t k \t= \t a \t b \t\r\n",
                   u"s", u"k", 200, u"a \t b"},
        StringCase{"BlanksInsideKeyName", "[s]\r\nmy key = v\r\n", u"s", u"my key", 200, u"v"},
        StringCase{"NamesFoldAsciiCase", "[SeCtIoN]\r\nKeY=v\r\n", u"sEcTiOn", u"kEy", 200, u"v"},
        StringCase{"OnlyFirstSectionOfANameIsSearched", "[s]\r\nj=1\r\n[S]\r\nk=2\r\n", u"s",
                   u"k", 200, u""},
        StringCase{"FirstKeyOfANameWins", "[s]\r\nK=1\r\nk=2\r\n", u"s", u"k", 200, u"1"},
        StringCase{"OtherSectionsDoNotLeakIn", "[a]\r\nk=1\r\n[s]\r\nj=2\r\n", u"s", u"k", 200,
                   u""},
        StringCase{"SplitAtFirstEquals", "[s]\r\nk = a=b \r\n", u"s", u"k", 200, u"a=b"},
        StringCase{"HashIsOrdinary", "[s]\r\n#k=#v\r\n", u"s", u"#k", 200, u"#v"},
        StringCase{"NoInlineComment", "[s]\r\nk=v ; note\r\n", u"s", u"k", 200, u"v ; note"},
        StringCase{"DoubleQuotesGo", "[s]\r\nk=\"a b\"\r\n", u"s", u"k", 200, u"a b"},
        StringCase{"SingleQuotesGo", "[s]\r\nk='a b'\r\n", u"s", u"k", 200, u"a b"},
        StringCase{"BlanksInsideQuotesStay", "[s]\r\nk=\" a \"\r\n", u"s", u"k", 200, u" a "},
        StringCase{"OnlyOneQuotePairGoes", "[s]\r\nk=\"\"a\"\"\r\n", u"s", u"k", 200, u"\"a\""},
        StringCase{"NoEscapes", "[s]\r\nk=\"a\\\"b\"\r\n", u"s", u"k", 200, u"a\\\"b"},
        StringCase{"MismatchedQuotesStay", "[s]\r\nk=\"ab'\r\n", u"s", u"k", 200, u"\"ab'"},
        StringCase{"LoneQuoteStays", "[s]\r\nk=\"\r\n", u"s", u"k", 200, u"\""},
        StringCase{"QuoteOnOneSideStays", "[s]\r\nk=ab\"\r\n", u"s", u"k", 200, u"ab\""},
        StringCase{"EmptyValue", "[s]\r\nk=\r\nk=late\r\n", u"s", u"k", 200, u""},
        StringCase{"EmptyDoubleQuotes", "[s]\r\nk=\"\"\r\n", u"s", u"k", 200, u""},
        StringCase{"EmptySingleQuotes", "[s]\r\nk=''\r\n", u"s", u"k", 200, u""},
        StringCase{"MissingKey", "[s]\r\nj=v\r\n", u"s", u"k", 200, u""},
        StringCase{"MissingSection", "[t]\r\nk=v\r\n", u"s", u"k", 200, u""},
        StringCase{"EmptyFile", "", u"s", u"k", 200, u""},
        StringCase{"CutToBufferLessOne", "[s]\r\nk=" + k250 + "\r\n", u"s", u"k", 200,
                   WString(199, u'a')},
        StringCase{"CutToBufferLessOne1024", "[s]\r\nk=" + Repeat("b", 1500) + "\r\n", u"s",
                   u"k", 1024, WString(1023, u'b')},
        StringCase{"ExactlyBufferLessOne", "[s]\r\nk=" + Repeat("c", 199) + "\r\n", u"s", u"k",
                   200, WString(199, u'c')},
        StringCase{"LongQuotedValueCut", "[s]\r\nk=\"" + k250 + "\"\r\n", u"s", u"k", 200,
                   WString(199, u'a')},
        StringCase{"Utf16LeWithByteOrderMark",
                   Utf16LeFile(u"[S]\r\nk = \u00DCbersicht \u4E2D\u6587\r\n"), u"s", u"k", 200,
                   u"\u00DCbersicht \u4E2D\u6587"},
        StringCase{"Utf16LeLfOnly", Utf16LeFile(u"[s]\nj=1\nk=\u00E9\n"), u"s", u"k", 200,
                   u"\u00E9"},
        // Without a byte-order mark the bytes go through the ANSI code page.
        StringCase{"AnsiCodePage", "[s]\r\nk=C:\\\xC3\x9C\r\n", u"s", u"k", 200,
                   SystemCodePage().AnsiToWide("C:\\\xC3\x9C")}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return info.param.name; });

struct IntCase {
  const char* name;
  std::string value;  // the text after "k=" in section s
  int32_t defaultValue;
  int32_t expected;
};

class ProfileIntTable : public ::testing::TestWithParam<IntCase> {};

TEST_P(ProfileIntTable, AnswersAsWindowsAndWineBothDo) {
  const IntCase& c = GetParam();
  ScratchDir dir;
  dir.Write("case.ini", "[s]\r\nk=" + c.value + "\r\n");
  EXPECT_EQ(SystemProfileReader().GetInt(u"s", u"k", c.defaultValue, dir.Wide("case.ini")),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Agreed, ProfileIntTable,
    ::testing::Values(IntCase{"Plain", "1", 7, 1}, IntCase{"Zero", "0", 7, 0},
                      IntCase{"TrailingText", "12abc", 7, 12},
                      IntCase{"TrailingBlankAndDigits", "12 34", 7, 12},
                      IntCase{"NoDigits", "abc", 7, 0}, IntCase{"Negative", "-12", 7, -12},
                      IntCase{"ExplicitPlus", "+12", 7, 12},
                      IntCase{"BlanksInsideQuotes", "\" 12\"", 7, 12},
                      IntCase{"WrapsPast32Bits", "4294967297", 7, 1},
                      IntCase{"AllOnesIsMinusOne", "4294967295", 7, -1},
                      IntCase{"LargestPositive", "2147483647", 7, 2147483647},
                      IntCase{"EmptyGivesDefault", "", 7, 7}),
    [](const ::testing::TestParamInfo<IntCase>& info) { return info.param.name; });

TEST(SystemProfileReader, NothingReadableAtThePathGivesTheDefaults) {
  ScratchDir dir;
  dir.Write("folder.ini/inside.ini", "[s]\r\nk=v\r\n");
  for (const WString& path : {dir.Wide("missing.ini"), dir.Wide("no-folder/missing.ini"),
                              dir.Wide("folder.ini")}) {
    SCOPED_TRACE(::testing::PrintToString(path));
    EXPECT_EQ(SystemProfileReader().GetString(u"s", u"k", 200, path), u"");
    EXPECT_EQ(SystemProfileReader().GetInt(u"s", u"k", 7, path), 7);
  }
}

TEST(SystemProfileReader, IntegerOfAMissingKeyOrSectionIsTheDefault) {
  ScratchDir dir;
  dir.Write("case.ini", "[s]\r\nj=5\r\n");
  EXPECT_EQ(SystemProfileReader().GetInt(u"s", u"k", -3, dir.Wide("case.ini")), -3);
  EXPECT_EQ(SystemProfileReader().GetInt(u"t", u"j", 9, dir.Wide("case.ini")), 9);
  EXPECT_EQ(SystemProfileReader().GetInt(u"S", u"J", 9, dir.Wide("case.ini")), 5);
}

}  // namespace
