// The sample configuration shipped in the administrator's package, read by
// the program's own configuration reader as it ships (Windows line ends):
// saved as it is, it asks for what a run without a configuration does; its
// comment lines and example paths are never read as settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plan/config.h"
#include "plan/plan.h"
#include "plan/profile.h"
#include "plan/state.h"
#include "sys/codepage.h"
#include "sys/strings.h"
#include "tests/support/fixtures.h"
#include "tests/support/scratch.h"

namespace {

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// `text` with the first `from` replaced by `to`; fails the test when `from`
// is not there, so that an edit of the sample cannot leave a case untested.
std::string Edited(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "the sample has no line " << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class SampleConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    sample_ = ReadFixture("package/uninstall_driver.ini.sample");
    ASSERT_FALSE(sample_.empty()) << "the sample is not beside the tests";
  }
  void TearDown() override { ResetProgramState(); }

  void Load(const std::string& text) {
    scratch_.Write("uninstall_driver.ini", WithCrLf(text));
    LoadUninstallIni(scratch_.Wide("uninstall_driver.ini"), SystemProfileReader());
  }

  std::string sample_;
  ScratchDir scratch_;
};

TEST_F(SampleConfig, AsShippedNamesTheBuiltInPackagesAndDeletesNoPath) {
  Load(sample_);
  std::vector<WString> builtIn(std::begin(kBuiltInInfNames), std::end(kBuiltInInfNames));
  EXPECT_EQ(g_arrInfNames, builtIn);
  EXPECT_EQ(g_nIsDelete, 0);
  EXPECT_TRUE(g_arrDeletePaths.empty());
}

TEST_F(SampleConfig, ItsExamplePathsAreCommentsUntilTheirSemicolonGoes) {
  const std::string deleting = Edited(sample_, "\nIsDelete=0\n", "\nIsDelete=1\n");
  Load(deleting);
  EXPECT_EQ(g_nIsDelete, 1);
  EXPECT_TRUE(g_arrDeletePaths.empty()) << "a commented example was read as a path";

  ResetProgramState();
  Load(Edited(Edited(deleting, "\n;1=", "\n1="), "\n;2=", "\n2="));
  EXPECT_EQ(g_arrInfNames.size(), 5u);
  // Whether a path keeps its letter case is the platform's affair; which
  // paths are read is the sample's.
  std::vector<WString> paths;
  for (const WString& path : g_arrDeletePaths) paths.push_back(LowerAscii(path));
  EXPECT_EQ(paths, (std::vector<WString>{u"c:\\program files\\velquor\\linktool",
                                         u"c:\\programdata\\velquor\\linktool\\setup.log"}));
}

}  // namespace
