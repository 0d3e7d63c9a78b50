// The system's profile reader on real files: our own reader in both builds.
// It answers as the Windows private-profile reader does, also where Wine's
// differs, apart from the byte-order mark of UTF-8 that it skips.
#include <gtest/gtest.h>

#include "plan/ini_reader.h"
#include "plan/profile.h"
#include "sys/codepage.h"
#include "tests/support/ini_files.h"
#include "tests/support/scratch.h"
#include "tests/support/small_stack.h"

namespace {

// One row of the string table: the bytes written to case.ini, the section and key asked for, the
// buffer size passed in and the text expected back. A nonzero codePage makes the test build its
// own reader over that ANSI code page, so a row can pin a code page the machine may not use.
struct StringCase {
  const char* name;
  std::string file;
  WString section;
  WString key;
  size_t bufferSize;
  WString expected;
  unsigned codePage = 0;  // the ANSI code page; 0: the system's
};

// Each StringCase becomes one test, named by its name field through the lambda at the end of the
// instantiation.
class ProfileStringTable : public ::testing::TestWithParam<StringCase> {};

// Every row gets a fresh scratch folder, so no row can read a file that another row wrote.
TEST_P(ProfileStringTable, AnswersAsWindows) {
  const StringCase& c = GetParam();
  ScratchDir dir;
  dir.Write("case.ini", c.file);
  // The code page and the reader are declared outside the branch so that both still exist when
  // GetString runs below. The code page is declared first, so it outlives the reader that was
  // handed it.
  std::unique_ptr<CodePage> codePage;
  std::unique_ptr<ProfileReader> reader;
  if (c.codePage != 0) {
    codePage = OpenCodePage(c.codePage);
    reader = MakeIniProfileReader(SystemIniFiles(), *codePage);
  }
  // Rows with codePage 0 go through the system reader, the same one the program itself uses.
  ProfileReader& profile = reader ? *reader : SystemProfileReader();
  EXPECT_EQ(profile.GetString(c.section, c.key, c.bufferSize, dir.Wide("case.ini")), c.expected);
}

// 250 letters, more than a buffer of 200 holds, so the rows that cut values have something to cut.
const std::string k250 = Repeat("a", 250);

// Writes big-endian UTF-16 after the FE FF mark, high byte first: u'k' (0x006B) becomes the bytes
// 00 6B. Only the row that expects this form to go unrecognised uses it.
std::string Utf16BeFile(const std::u16string& text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c >> 8));
    bytes.push_back(static_cast<char>(c & 0xFF));
  }
  return bytes;
}

// Rows are grouped by the comments between them: shared answers, Windows answers where Wine
// differs, skipping a UTF-8 mark, then our own choices. A buffer of n yields at most n - 1
// characters, so 250 letters with buffer 200 give 199. Value lengths wrap modulo 65536, so 65539
// letters give "aaa" and 65536 give nothing. A value with an embedded zero is seen only up to the
// zero.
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
                   SystemCodePage().AnsiToWide("C:\\\xC3\x9C")},
        // Code page 1252 gives its five unassigned bytes as the C1 controls.
        StringCase{"Cp1252UnassignedBytes", "[s]\r\nk=\x80\x81\x8D\x8F\x90\x9D\x9F\r\n", u"s",
                   u"k", 200, u"\u20AC\u0081\u008D\u008F\u0090\u009D\u0178", 1252},
        // Names passed in lose surrounding spaces, not tabs.
        StringCase{"SpacesAroundSectionNamePassedIn", "[SectionName]\r\nk=v\r\n",
                   u" SectionName  ", u"k", 200, u"v"},
        StringCase{"SpacesAroundKeyNamePassedIn", "[s]\r\nKeyName=v\r\n", u"s", u"  KeyName ",
                   200, u"v"},
        StringCase{"TabsAroundNamesPassedInStay", "[s]\r\nk=v\r\n", u"\ts", u"k\t", 200, u""},
        // Windows, where Wine answers otherwise.
        StringCase{"CommentLineIsNoKey", "[s]\r\n;k=v\r\n", u"s", u";k", 200, u""},
        StringCase{"CommentAfterBlanks", "[s]\r\n \t;k=v\r\n", u"s", u";k", 200, u""},
        StringCase{"CommentHidesNothing", "[s]\r\n;k=v\r\nk=w\r\n", u"s", u"k", 200, u"w"},
        StringCase{"CommentedHeaderOpensNoSection", "[s]\r\n;[t]\r\nk=v\r\n", u"s", u"k", 200,
                   u"v"},
        StringCase{"Utf16BigEndianNotRecognised", Utf16BeFile(u"[s]\r\nk=v\r\n"), u"s", u"k", 200,
                   u""},
        StringCase{"SectionNameEndsAtFirstBracket", "[a]b]\r\nk=v\r\n", u"a", u"k", 200, u"v"},
        StringCase{"TextAfterHeaderIgnored", "[ a ] junk=1\r\nk=v\r\n", u"a", u"k", 200, u"v"},
        StringCase{"HeaderWithoutClosingBracket", "[ abc \r\nk=v\r\n", u"abc", u"k", 200, u"v"},
        StringCase{"LinesBeforeFirstHeaderBelongNowhere", "k=v\r\n[s]\r\n", u"", u"k", 200, u""},
        StringCase{"ValueLength65536WrapsToNothing", "[s]\r\nk=" + Repeat("a", 65536) + "\r\n",
                   u"s", u"k", 200, u""},
        StringCase{"ValueLengthWrapsModulo65536", "[s]\r\nk=" + Repeat("a", 65536 + 3) + "\r\n",
                   u"s", u"k", 200, u"aaa"},
        StringCase{"CallerSeesUpToAZero", std::string("[s]\r\nk=a\0b\r\n", 12), u"s", u"k", 200,
                   u"a"},
        // Unlike Windows, a UTF-8 byte-order mark at the start is skipped.
        StringCase{"Utf8ByteOrderMarkSkipped", "\xEF\xBB\xBF[s]\r\nk=v\r\n", u"s", u"k", 200,
                   u"v"},
        StringCase{"Utf8ByteOrderMarkOnlyAtTheStart", "[s]\r\nk=\xEF\xBB\xBFv\r\n", u"s", u"k",
                   200, SystemCodePage().AnsiToWide("\xEF\xBB\xBFv")},
        // Our own choices where no Windows answer is known.
        StringCase{"LineWithoutEqualsHidesNothing", "[s]\r\nk\r\nk=v\r\n", u"s", u"k", 200,
                   u"v"},
        StringCase{"QuotedValueOfBufferLessOneKept", "[s]\r\nk=\"" + Repeat("q", 199) + "\"\r\n",
                   u"s", u"k", 200, WString(199, u'q')},
        StringCase{"NonAsciiLettersNotFolded", "[\xC3\x9C]\r\nk=v\r\n", u"\u00FC", u"k", 200,
                   u""}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return info.param.name; });

// One integer row: only the value after "k=" varies, and the default is returned only when nothing
// is found, as EmptyGivesDefault shows.
struct IntCase {
  const char* name;
  std::string value;  // the text after "k=" in section s
  int32_t defaultValue;
  int32_t expected;
};

class ProfileIntTable : public ::testing::TestWithParam<IntCase> {};

// Every row's file holds the single line k=<value> in section s, so a row differs only in its
// value text.
TEST_P(ProfileIntTable, AnswersAsWindows) {
  const IntCase& c = GetParam();
  ScratchDir dir;
  dir.Write("case.ini", "[s]\r\nk=" + c.value + "\r\n");
  EXPECT_EQ(SystemProfileReader().GetInt(u"s", u"k", c.defaultValue, dir.Wide("case.ini")),
            c.expected);
}

// Parsing stops at the first non-digit ("12 34" gives 12), and text without digits gives 0, not
// the default. Quotes go before parsing, so "\" 12\"" reads " 12" and gives 12. Values wrap to 32
// bits: 4294967297 is 2^32 + 1 and gives 1, and 4294967295 gives -1.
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

// Three paths with nothing readable: a missing file, a file in a missing folder, and a folder
// named like an ini file. The folder exists because it holds inside.ini. Each must give an empty
// string and the default 7.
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

// "0x10" and its kin: see the reader for why prefixes count.
TEST(SystemProfileReader, IntegerPrefixesSelectTheBase) {
  // Only lower-case prefixes select a base, so "0X10" gives 0. Parsing stops at the first digit
  // the base does not allow, so "0b102" reads binary 10 = 2. A prefix with no digit after it gives
  // 0. A leading zero alone stays decimal, so "010" gives 10.
  const std::pair<const char*, int32_t> cases[] = {
      {"0x10", 16}, {"0xfF", 255}, {"0o17", 15}, {"0b101", 5}, {"-0x10", -16},
      {"0X10", 0},  {"0x", 0},     {"0xg", 0},   {"0b102", 2}, {"010", 10},
  };
  ScratchDir dir;
  // All the cases go into one file as keys k0, k1, ..., and the index i ties each key to its
  // expected value.
  std::string text = "[s]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    text += "k" + std::to_string(i) + "=" + cases[i].first + "\r\n";
  }
  dir.Write("case.ini", text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string key = "k" + std::to_string(i);
    // No row expects the default 7, so a 7 here means the key was not found.
    EXPECT_EQ(SystemProfileReader().GetInt(u"s", WidenAscii(key.c_str()), 7, dir.Wide("case.ini")),
              cases[i].second)
        << cases[i].first;
  }
}

// A file rewritten between two reads is answered from its new content.
TEST(SystemProfileReader, SeesAFileThatChanged) {
  // Both reads use the same path, and the second must see the rewritten content, so the reader
  // must not answer from what it read before.
  ScratchDir dir;
  dir.Write("case.ini", "[s]\r\nk=old\r\n");
  const WString path = dir.Wide("case.ini");
  ASSERT_EQ(SystemProfileReader().GetString(u"s", u"k", 200, path), u"old");
  dir.Write("case.ini", "[s]\r\nk=newer value\r\n");
  EXPECT_EQ(SystemProfileReader().GetString(u"s", u"k", 200, path), u"newer value");
}

// The first two calls miss the key and then the section and get their defaults. The third finds
// j=5 because ASCII case in both names is folded.
TEST(SystemProfileReader, IntegerOfAMissingKeyOrSectionIsTheDefault) {
  ScratchDir dir;
  dir.Write("case.ini", "[s]\r\nj=5\r\n");
  EXPECT_EQ(SystemProfileReader().GetInt(u"s", u"k", -3, dir.Wide("case.ini")), -3);
  EXPECT_EQ(SystemProfileReader().GetInt(u"t", u"j", 9, dir.Wide("case.ini")), 9);
  EXPECT_EQ(SystemProfileReader().GetInt(u"S", u"J", 9, dir.Wide("case.ini")), 5);
}

// A configuration file is a few kilobytes. One of at most kIniFileSizeLimit
// bytes is read whole; a larger one, also one whose size is a sparse
// 2^63 - 1 bytes, names nothing, as a file that cannot be read, and nothing
// of it is held.
TEST(SystemProfileReader, FileLargerThanTheLimitNamesNothing) {
  // The head holds a key in each section the loader reads, and the tail's key sits at the very
  // end, so a read that stopped early would miss "last".
  ScratchDir dir;
  const std::string head =
      "[uninstall_driver_inf]\r\n1=first.inf\r\n[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
      "[uninstall_delete_file_path]\r\n";
  const std::string tail = "1000=last\r\n";
  std::string text = head;
  // Each filler is a comment line of 1025 bytes: "; ", 1021 x's and CRLF. It adds size without
  // adding keys.
  const std::string filler = "; " + Repeat("x", 1021) + "\r\n";
  while (text.size() + filler.size() + tail.size() <= kIniFileSizeLimit) text += filler;
  // The final comment pads the text exactly to the limit. The 4 covers its "; " and its CRLF.
  text += "; " + Repeat("y", kIniFileSizeLimit - text.size() - tail.size() - 4) + "\r\n" + tail;
  ASSERT_EQ(text.size(), kIniFileSizeLimit);
  dir.Write("limit.ini", text);
  const WString atLimit = dir.Wide("limit.ini");
  EXPECT_EQ(SystemProfileReader().GetString(u"uninstall_driver_inf", u"1", 200, atLimit),
            u"first.inf");
  EXPECT_EQ(SystemProfileReader().GetUnicodeString(u"uninstall_delete_file_path", u"1000", 1024,
                                                   atLimit).text,
            u"last");
  // At the limit, Read returns the file's bytes whole.
  EXPECT_EQ(SystemIniFiles().Read(atLimit).value_or("").size(), kIniFileSizeLimit);

  // One byte more, at the end of a comment.
  text.insert(text.size() - tail.size() - 2, "y");
  // The "y" inserted above went just before the CRLF that ends the last comment, so over.ini is
  // one byte larger and holds the same keys.
  dir.Write("over.ini", text);
  // The text is cleared so the buffer of limit size is not held for the rest of the test.
  text.clear();
  // Sparse files: as large as the file system allows, 2^63 - 1 bytes where it can.
  const std::filesystem::path huge = dir.Write("huge.ini", head + tail);
  bool resized = false;
  // Sizes are tried from largest to smallest, and the first that resize_file accepts is kept. 2^63
  // - 1 is the largest size a signed 64-bit offset can give.
  for (const unsigned long long size : {0x7FFFFFFFFFFFFFFFull, 1ull << 43, 1ull << 40, 1ull << 33}) {
    std::error_code error;
    std::filesystem::resize_file(huge, size, error);
    if (!error) {
      resized = true;
      break;
    }
  }
  // If no size could be set, there is no huge file to test, so the test stops here.
  ASSERT_TRUE(resized);
  for (const char* name : {"over.ini", "huge.ini"}) {
    SCOPED_TRACE(name);
    const WString path = dir.Wide(name);
    // Above the limit, Read gives no value and the reader answers as for an unreadable file: an
    // empty string and the default 0.
    EXPECT_FALSE(SystemIniFiles().Read(path).has_value());
    EXPECT_EQ(SystemProfileReader().GetString(u"uninstall_driver_inf", u"1", 200, path), u"");
    EXPECT_EQ(SystemProfileReader().GetInt(u"after_uninstall_delete_file", u"IsDelete", 0, path),
              0);
    const ProfileText value =
        SystemProfileReader().GetUnicodeString(u"uninstall_delete_file_path", u"1000", 1024, path);
    EXPECT_EQ(value.text, u"");
  }
}

// The reader keeps no large buffer on the stack: it reads a file on a thread
// whose whole stack is 72 KiB.
TEST(SystemProfileReader, ReadsOnASmallStack) {
  // A value of 150000 characters is far larger than the 72 KiB stack, so a reader that put it in a
  // stack buffer would not survive.
  ScratchDir dir;
  dir.Write("small.ini", "[s]\r\nk=" + Repeat("v", 150000) + "\r\nn=5\r\n");
  const WString path = dir.Wide("small.ini");
  // A reader is built over code page 65001 (UTF-8), so the case does not depend on the machine's
  // ANSI code page.
  std::unique_ptr<CodePage> codePage = OpenCodePage(65001);
  std::unique_ptr<ProfileReader> reader = MakeIniProfileReader(SystemIniFiles(), *codePage);
  size_t length = 0;
  int32_t number = 0;
  // The lambda stores its results in variables captured by reference, and they are checked after
  // the call returns.
  ASSERT_TRUE(RunOnSmallStack(72 * 1024, [&] {
    length = reader->GetString(u"s", u"k", 200, path).size();
    number = reader->GetInt(u"s", u"n", 0, path);
  }));
  // 199 is the buffer of 200 less one, the same cut as the table's rows.
  EXPECT_EQ(length, 199u);
  EXPECT_EQ(number, 5);
}

}  // namespace
