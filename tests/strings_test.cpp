#include <gtest/gtest.h>

#include "sys/cmdwords.h"
#include "sys/strings.h"

TEST(LowerAscii, FoldsOnlyAToZ) {
  EXPECT_EQ(LowerAscii(u"C:\\Daten\\\u00DCbersicht.TXT"), u"c:\\daten\\\u00DCbersicht.txt");
  EXPECT_EQ(LowerAscii(u"@[`{"), u"@[`{");
}

TEST(EqualsAsciiNoCase, ComparesWholeTexts) {
  EXPECT_TRUE(EqualsAsciiNoCase(u"-SILENT", u"-silent"));
  EXPECT_FALSE(EqualsAsciiNoCase(u"-silent ", u"-silent"));
  EXPECT_FALSE(EqualsAsciiNoCase(u"-s", u"-silent"));
  EXPECT_FALSE(EqualsAsciiNoCase(u"-\u0130", u"-i"));  // no folding beyond ASCII
}

TEST(SplitCommandWords, BlanksSeparateAndQuotesGroup) {
  using W = std::vector<std::string>;
  EXPECT_EQ(SplitCommandWords("net stop \"Velquor Link Agent Service\""),
            (W{"net", "stop", "Velquor Link Agent Service"}));
  EXPECT_EQ(SplitCommandWords("  pnputil\t/enum-drivers  "), (W{"pnputil", "/enum-drivers"}));
  EXPECT_EQ(SplitCommandWords("a\"b c\"d \"\""), (W{"ab cd", ""}));
  EXPECT_EQ(SplitCommandWords("x \"unclosed y"), (W{"x", "unclosed y"}));
  EXPECT_EQ(SplitCommandWords(""), W{});
}
