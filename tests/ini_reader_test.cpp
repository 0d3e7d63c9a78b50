// Our own profile reader over files held in memory: when it reads and parses,
// and what it answers when a file cannot be read.
#include <gtest/gtest.h>

#include <map>

#include "plan/ini_reader.h"
#include "sys/codepage.h"
#include "tests/support/ini_files.h"

namespace {

class MemoryFiles : public IniFileSource {
 public:
  struct File {
    std::string bytes;
    std::string version = "1";
    bool readable = true;
  };

  std::optional<std::string> Version(const WString& path) override {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second.version;
  }
  std::optional<std::string> Read(const WString& path) override {
    ++reads;
    const auto it = files.find(path);
    if (it == files.end() || !it->second.readable) return std::nullopt;
    return it->second.bytes;
  }

  std::map<WString, File> files;
  int reads = 0;
};

class IniReaderTest : public ::testing::Test {
 protected:
  MemoryFiles files;
  std::unique_ptr<CodePage> utf8 = OpenCodePage(65001);
  std::unique_ptr<ProfileReader> reader = MakeIniProfileReader(files, *utf8);
};

// The way the configuration loader reads: a thousand keys of one file.
TEST_F(IniReaderTest, ParsesAnUnchangedFileOnce) {
  std::string text = "[s]\r\n";
  for (int n = 1; n <= 1000; ++n) text += std::to_string(n) + "=v" + std::to_string(n) + "\r\n";
  files.files[u"a.ini"].bytes = text;
  for (int n = 1; n <= 1000; ++n) {
    const std::string key = std::to_string(n);
    ASSERT_EQ(reader->GetString(u"s", WidenAscii(key.c_str()), 200, u"a.ini"),
              u"v" + WidenAscii(key.c_str()));
  }
  EXPECT_EQ(reader->GetInt(u"s", u"1", 0, u"a.ini"), 0);
  EXPECT_EQ(files.reads, 1);
}

TEST_F(IniReaderTest, ReadsAgainWhenTheVersionChanges) {
  files.files[u"a.ini"].bytes = "[s]\nk=old\n";
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"a.ini"), u"old");
  files.files[u"a.ini"] = {"[s]\nk=new\n", "2"};
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"a.ini"), u"new");
  EXPECT_EQ(files.reads, 2);
}

TEST_F(IniReaderTest, KeepsFilesOfDifferentPathsApart) {
  files.files[u"a.ini"].bytes = "[s]\nk=from a\n";
  files.files[u"b.ini"].bytes = "[s]\nk=from b\n";
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"a.ini"), u"from a");
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"b.ini"), u"from b");
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"a.ini"), u"from a");
}

// A file that exists but cannot be read (no read access, say) answers as if
// it were missing.
TEST_F(IniReaderTest, FileThatCannotBeReadGivesTheDefaults) {
  files.files[u"a.ini"] = {"[s]\nk=v\nn=5\n", "1", false};
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"a.ini"), u"");
  EXPECT_EQ(reader->GetInt(u"s", u"n", 7, u"a.ini"), 7);

  files.files[u"a.ini"] = {"[s]\nk=v\nn=5\n", "2", true};  // access granted later
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"a.ini"), u"v");
  EXPECT_EQ(reader->GetInt(u"s", u"n", 7, u"a.ini"), 5);
}

TEST_F(IniReaderTest, NoFileIsNeverOpened) {
  EXPECT_EQ(reader->GetString(u"s", u"k", 200, u"none.ini"), u"");
  EXPECT_EQ(reader->GetInt(u"s", u"k", -4, u"none.ini"), -4);
  EXPECT_EQ(files.reads, 0);
}

// Files without a byte-order mark are decoded through the reader's code page.
TEST(IniReader, DecodesThroughItsCodePage) {
  MemoryFiles files;
  files.files[u"a.ini"].bytes = "[s]\r\nk=\xC3\x9C\r\n";
  const auto cp1252 = OpenCodePage(1252);
  EXPECT_EQ(MakeIniProfileReader(files, *cp1252)->GetString(u"s", u"k", 200, u"a.ini"),
            u"\u00C3\u0153");
  const auto utf8 = OpenCodePage(65001);
  EXPECT_EQ(MakeIniProfileReader(files, *utf8)->GetString(u"s", u"k", 200, u"a.ini"), u"\u00DC");
}

// Values read as the file's own Unicode text, with a double-byte ANSI code
// page beside it: where its decoding of UTF-8 bytes would lose some, the
// Unicode text keeps them.
struct UnicodeCase {
  const char* name;
  std::string file;
  WString key;
  size_t bufferSize;
  WString text;
  bool whole;
  bool wellFormed = true;
};

class UnicodeStringTable : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeStringTable, ReadsTheFilesOwnText) {
  const UnicodeCase& c = GetParam();
  MemoryFiles files;
  files.files[u"a.ini"].bytes = c.file;
  const auto cp932 = OpenCodePage(932);
  const ProfileText value =
      MakeIniProfileReader(files, *cp932)->GetUnicodeString(u"s", c.key, c.bufferSize, u"a.ini");
  EXPECT_EQ(value.text, c.text);
  EXPECT_EQ(value.whole, c.whole);
  EXPECT_EQ(value.wellFormed, c.wellFormed);
}

// "C:\データ\テ\x" in UTF-8; in code page 932 the last byte of テ takes the
// backslash after it as its second byte.
const std::string kJapanesePath =
    "C:\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\\xE3\x83\x86\\x";
const WString kJapanese = u"C:\\\u30C7\u30FC\u30BF\\\u30C6\\x";

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeStringTable,
    ::testing::Values(
        UnicodeCase{"Utf8", "[s]\r\nk=" + kJapanesePath + "\r\n", u"k", 1024, kJapanese, true},
        UnicodeCase{"Utf8Quoted", "[S]\nk = \"" + kJapanesePath + " \"\n", u" K", 1024,
                    kJapanese + u" ", true},
        UnicodeCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF[s]\r\nk=" + kJapanesePath + "\r\n", u"k",
                    1024, kJapanese, true},
        UnicodeCase{"Utf16Le", Utf16LeFile(u"[s]\r\nk=" + kJapanese + u"\r\n"), u"k", 1024,
                    kJapanese, true},
        // What is no text shows as U+FFFD, and is told apart from a U+FFFD
        // that the file holds.
        UnicodeCase{"MalformedUtf8", "[s]\r\nk=a\xFF\xE3\x83z\xED\xA0\x80\r\n", u"k", 1024,
                    u"a\uFFFD\uFFFDz\uFFFD\uFFFD\uFFFD", true, false},
        UnicodeCase{"MalformedUtf8PastTheBuffer", "[s]\r\nk=abc\xC3\r\n", u"k", 3, u"ab", false,
                    false},
        UnicodeCase{"ReplacementCharacterWritten", "[s]\r\nk=a\xEF\xBF\xBDz\r\n", u"k", 1024,
                    u"a\uFFFDz", true},
        UnicodeCase{"Utf16LoneHighSurrogate", Utf16LeFile(u"[s]\r\nk=a\xD83Dz\r\n"), u"k", 1024,
                    u"a\uFFFDz", true, false},
        UnicodeCase{"Utf16LoneLowSurrogates",
                    Utf16LeFile(u"[s]\r\nk=\xDC80\xDE00\xD83D\r\n"), u"k", 1024,
                    u"\uFFFD\uFFFD\uFFFD", true, false},
        UnicodeCase{"Utf16Pair", Utf16LeFile(u"[s]\r\nk=a\xD83D\xDE00\r\n"), u"k", 1024,
                    u"a\xD83D\xDE00", true},
        // A pair the buffer cuts in two is the file's text: the value is cut,
        // and keeps its half.
        UnicodeCase{"Utf8PairCutByTheBuffer", "[s]\r\nk=a\xF0\x9F\x98\x80\r\n", u"k", 3,
                    u"a\xD83D", false},
        UnicodeCase{"Missing", "[s]\r\nj=v\r\n", u"k", 1024, u"", true},
        UnicodeCase{"Empty", "[s]\r\nk=\r\n", u"k", 1024, u"", true},
        UnicodeCase{"BufferLessOne", "[s]\r\nk=" + Repeat("\xC3\x9C", 1023) + "\r\n", u"k",
                    1024, WString(1023, u'\u00DC'), true},
        UnicodeCase{"Longer", "[s]\r\nk=" + Repeat("\xC3\x9C", 1024) + "\r\n", u"k", 1024,
                    WString(1023, u'\u00DC'), false},
        UnicodeCase{"LengthDoesNotWrap", "[s]\r\nk=" + Repeat("a", 65536 + 3) + "\r\n", u"k",
                    1024, WString(1023, u'a'), false},
        UnicodeCase{"Zero", std::string("[s]\r\nk=ab\0c\r\n", 13), u"k", 1024, u"ab", false},
        UnicodeCase{"NoBuffer", "[s]\r\nk=v\r\n", u"k", 0, u"", false}),
    [](const ::testing::TestParamInfo<UnicodeCase>& info) { return info.param.name; });

// Both ways of reading one file, in the order the configuration loader uses
// them, parse it once each and agree on what is ASCII.
TEST_F(IniReaderTest, BothTextsOfOneFile) {
  files.files[u"a.ini"].bytes = "[a]\r\n1=x.inf\r\n[s]\r\nk=C:\\\xC3\x9C\r\n";
  const auto cp1252 = OpenCodePage(1252);
  const std::unique_ptr<ProfileReader> ansi = MakeIniProfileReader(files, *cp1252);
  EXPECT_EQ(ansi->GetString(u"a", u"1", 200, u"a.ini"), u"x.inf");
  EXPECT_EQ(ansi->GetUnicodeString(u"a", u"1", 200, u"a.ini").text, u"x.inf");
  EXPECT_EQ(ansi->GetString(u"s", u"k", 1024, u"a.ini"), u"C:\\\u00C3\u0153");
  EXPECT_EQ(ansi->GetUnicodeString(u"s", u"k", 1024, u"a.ini").text, u"C:\\\u00DC");
  EXPECT_EQ(ansi->GetString(u"s", u"k", 1024, u"a.ini"), u"C:\\\u00C3\u0153");
  EXPECT_EQ(files.reads, 1);

  files.files[u"a.ini"] = {"[s]\r\nk=new\r\n", "2"};
  EXPECT_EQ(ansi->GetUnicodeString(u"s", u"k", 1024, u"a.ini").text, u"new");
  EXPECT_EQ(files.reads, 2);
}

TEST_F(IniReaderTest, UnicodeStringOfAFileThatCannotBeRead) {
  files.files[u"a.ini"] = {"[s]\nk=v\n", "1", false};
  const ProfileText value = reader->GetUnicodeString(u"s", u"k", 1024, u"a.ini");
  EXPECT_EQ(value.text, u"");
  EXPECT_TRUE(value.whole);
  EXPECT_EQ(reader->GetUnicodeString(u"s", u"k", 1024, u"none.ini").text, u"");
}

}  // namespace
