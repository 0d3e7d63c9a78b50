// Our own profile reader over files held in memory: when it reads and parses,
// and what it answers when a file cannot be read.
#include <gtest/gtest.h>

#include <map>

#include "plan/ini_reader.h"
#include "sys/codepage.h"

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

}  // namespace
