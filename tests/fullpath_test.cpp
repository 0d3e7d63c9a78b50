// What a configured path names, worked out from its text alone: the full
// path on Linux, and which paths are the top of a drive, a share or the
// whole file system.
#include <gtest/gtest.h>

#include "sys/fullpath.h"
#include "sys/utf8.h"

namespace {

TEST(ResolvePosixPath, WorksOutDotsLexicallyAsWindowsDoes) {
  struct Case {
    const char16_t* path;
    const char16_t* full;
  };
  const Case cases[] = {
      {u"/", u"/"},
      {u"//", u"/"},
      {u"///x//y", u"/x/y"},
      {u"/x/..", u"/"},
      {u"/tmp/..", u"/"},
      {u"/..", u"/"},
      {u"/../../x", u"/x"},
      {u"/x/./y/.", u"/x/y"},
      {u".", u"/work/here"},
      {u"..", u"/work"},
      {u"../..", u"/"},
      {u"../../../..", u"/"},
      {u"data", u"/work/here/data"},
      {u"./data/", u"/work/here/data/"},
      // A link in the path is never looked at: "link/.." is the folder that
      // holds the link, "link/." the link itself.
      {u"link/..", u"/work/here"},
      {u"link/.", u"/work/here/link"},
      {u"link/x/../y", u"/work/here/link/y"},
      {u"", u"/work/here"},
      {u"a/../", u"/work/here/"},
      {u"/x/../", u"/"},
      {u"/\u00fcber/\U0001F600", u"/\u00fcber/\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.path));
    EXPECT_EQ(ResolvePosixPath(c.path, u"/work/here"), c.full);
  }
}

struct RootCase {
  const char16_t* path;
  bool root;
};

TEST(IsRootPath, PosixOnlyTheFileSystemRoot) {
  const RootCase cases[] = {
      {u"/", true},    {u"//", true},  {u"///", true}, {u"/x", false},
      {u"/x/", false}, {u"/.", false},  // only full paths are asked about
      {u"\\", false},  {u"c:\\", false},
  };
  for (const RootCase& c : cases) {
    EXPECT_EQ(IsRootPath(c.path, PathSyntax::kPosix), c.root)
        << EncodeUtf8(c.path);
  }
}

TEST(IsRootPath, WindowsDrivesVolumesDevicesAndShares) {
  const RootCase cases[] = {
      // Drive roots, with either separator and repeated ones.
      {u"c:\\", true},
      {u"C:\\", true},
      {u"c:/", true},
      {u"c:\\\\", true},
      {u"c:", true},
      {u"\\", true},
      {u"c:\\x", false},
      {u"c:\\x\\", false},
      {u"c:\\windows\\system32", false},
      // Devices and volumes behind the two prefixes.
      {u"\\\\?\\c:\\", true},
      {u"\\\\?\\c:", true},
      {u"\\\\.\\c:\\", true},
      {u"\\\\.\\C:", true},
      {u"//?/c:/", true},
      {u"\\\\?\\c:\\x", false},
      {u"\\\\.\\c:\\x\\y", false},
      {u"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\", true},
      {u"\\\\?\\volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}", true},
      {u"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\data", false},
      {u"\\\\.\\PhysicalDrive0", true},
      {u"\\\\?\\", true},
      {u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\", true},
      {u"\\\\?\\globalroot\\device\\harddiskvolume1\\x", false},
      // Shares, as a server path and behind the UNC device.
      {u"\\\\server\\share", true},
      {u"\\\\server\\share\\", true},
      {u"\\\\server", true},
      {u"\\\\server\\share\\x", false},
      {u"\\\\?\\UNC\\server\\share", true},
      {u"\\\\?\\unc\\server\\share\\", true},
      {u"\\\\.\\UNC\\server\\share", true},
      {u"\\\\?\\UNC\\server\\share\\x", false},
  };
  for (const RootCase& c : cases) {
    EXPECT_EQ(IsRootPath(c.path, PathSyntax::kWindows), c.root)
        << EncodeUtf8(c.path);
  }
}

TEST(EndsInDots, LastNameDotOrDotDotOrNone) {
  struct Case {
    const char16_t* path;
    bool posix;
    bool windows;
  };
  const Case cases[] = {
      {u".", true, true},
      {u"..", true, true},
      {u"./", true, true},
      {u"x/..", true, true},
      {u"x/../", true, true},
      {u"x/.//", true, true},
      {u"/x/..", true, true},
      {u"link/.", true, true},
      {u"x\\..", false, true},
      {u"x\\.\\", false, true},
      {u"c:", false, true},
      {u"C:.", false, true},
      {u"c:..", false, true},
      {u"c:\\x\\..", false, true},
      {u"", true, true},
      {u"/", true, true},
      {u"x", false, false},
      {u"x/", false, false},
      {u"x/..y", false, false},
      {u"x/...", false, false},
      {u".hidden", false, false},
      {u"c:x", false, false},
      {u"c:\\x", false, false},
      {u"\\\\?\\c:", false, false},  // a device name: the root test's business
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.path));
    EXPECT_EQ(EndsInDots(c.path, PathSyntax::kPosix), c.posix);
    EXPECT_EQ(EndsInDots(c.path, PathSyntax::kWindows), c.windows);
  }
}

// Where a link's target leads: the top to start from again (none: from the
// link's own folder) and the names below it, dots kept for the opening.
TEST(PlanLinkTarget, TopAndNamesOfWhatTheLinkHolds) {
  struct Case {
    const char16_t* target;
    PathSyntax syntax;
    bool leads;
    const char16_t* top;  // empty: relative
    std::vector<WString> names;
  };
  const Case cases[] = {
      {u"/run", PathSyntax::kPosix, true, u"/", {u"run"}},
      {u"../run//x/", PathSyntax::kPosix, true, u"", {u"..", u"run", u"x"}},
      {u"./a", PathSyntax::kPosix, true, u"", {u".", u"a"}},
      {u"/", PathSyntax::kPosix, true, u"/", {}},
      {u"", PathSyntax::kPosix, false, u"", {}},
      {u"\\??\\C:\\Users\\Public", PathSyntax::kWindows, true, u"C:\\", {u"Users", u"Public"}},
      {u"\\??\\UNC\\srv\\share\\x", PathSyntax::kWindows, true, u"\\\\srv\\share\\", {u"x"}},
      {u"\\??\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\", PathSyntax::kWindows, true,
       u"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\", {}},
      {u"..\\target\\.\\x", PathSyntax::kWindows, true, u"", {u"..", u"target", u".", u"x"}},
      {u"C:\\data", PathSyntax::kWindows, true, u"C:\\", {u"data"}},
      {u"\\Device\\HarddiskVolume3\\x", PathSyntax::kWindows, false, u"", {}},
      {u"\\??\\GLOBALROOT\\Device\\x", PathSyntax::kWindows, false, u"", {}},
      {u"\\??\\UNC\\srv", PathSyntax::kWindows, false, u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EncodeUtf8(c.target));
    const std::optional<PathPlan> plan = PlanLinkTarget(c.target, c.syntax);
    ASSERT_EQ(plan.has_value(), c.leads);
    if (!plan) continue;
    EXPECT_EQ(plan->relative, WString(c.top).empty());
    EXPECT_EQ(plan->top, c.top);
    EXPECT_EQ(plan->names, c.names);
  }
}

}  // namespace
