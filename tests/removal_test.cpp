// Removal of configured paths on the real file system of either platform.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "tests/support/file_marks.h"
#include "tests/support/probe.h"
#include "sys/process.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Each configured path gets exactly one of these suffixes appended to its line in g_arrCommands.
// The expectations compare whole strings, so the wording here must match the removal code
// character for character.
const WString kMissing = u" does not exist.";
const WString kDeleted = u" deleted successfully.";
const WString kFailed =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

// Tree items below the scratch folder: "x/" a folder, "!x" a protected file
// (see Protect), anything else a plain file.
void Build(const ScratchDir& scratch, const std::vector<std::string>& tree) {
  // Each item is read through back() and [0] without a length check, so every item must be
  // non-empty. Items are built in list order.
  for (const std::string& item : tree) {
    // create_directories also makes any missing parents, so "top/one/side/" works even when
    // top/one does not exist yet.
    if (item.back() == '/') {
      fs::create_directories(scratch.path() / fs::u8path(item));
    } else if (item[0] == '!') {
      // The leading '!' is dropped before writing, so "!d/ro.txt" creates d/ro.txt and then marks
      // it.
      Protect(scratch.Write(item.substr(1), "protected"));
    } else {
      scratch.Write(item, "plain");
    }
  }
}

// Everything below the scratch folder, in the notation of Build (no marks).
std::set<std::string> Leftovers(const ScratchDir& scratch) {
  std::set<std::string> left;
  // The iteration order is unspecified; collecting into a set makes the comparison independent of
  // it.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(scratch.path())) {
    // is_directory follows symlinks, so the symlink test keeps a link to a folder recorded without
    // the trailing '/'.
    const bool folder = e.is_directory() && !e.is_symlink();
    // generic_u8string uses '/' on both platforms, so an entry like top\one on Windows reads as
    // "top/one/", matching Build's notation.
    left.insert(fs::relative(e.path(), scratch.path()).generic_u8string() + (folder ? "/" : ""));
  }
  return left;
}

// outcomes is indexed by the position in configured, so both vectors must have the same length.
struct RemovalCase {
  const char* name;
  std::vector<std::string> tree;
  std::vector<std::string> configured;  // below the scratch folder
  std::vector<WString> outcomes;        // one suffix per configured path
  std::set<std::string> left;           // all that remains afterwards
};

TEST(RemoveConfiguredPaths, RealFileSystem) {
  // Outcomes are listed in configured order. For example, "three paths in order" shows that a
  // failure does not stop later paths, and "same path twice" shows that the second attempt finds
  // nothing.
  const RemovalCase cases[] = {
      {"missing path", {"other.txt"}, {"absent.txt"}, {kMissing}, {"other.txt"}},
      {"plain file", {"a.txt", "b.txt"}, {"a.txt"}, {kDeleted}, {"b.txt"}},
      {"read-only file named directly", {"!ro.txt"}, {"ro.txt"}, {kFailed}, {"ro.txt"}},
      {"protected files inside a folder",
       {"!d/ro.txt", "d/plain.txt", "!d/sub/deep.txt"},
       {"d"},
       {kDeleted},
       {}},
      {"empty folder", {"empty/", "beside/"}, {"empty"}, {kDeleted}, {"beside/"}},
      {"nested folders with files at every level",
       {"top/a.txt", "top/one/b.txt", "top/one/two/c.txt", "top/one/two/three/d.txt",
        "!top/one/two/three/four/e.txt", "top/one/side/", "top/z.txt", "beside.txt",
        "topper/keep.txt"},
       {"top"},
       {kDeleted},
       {"beside.txt", "topper/", "topper/keep.txt"}},
      {"folder named with a closing separator", {"d/x.txt"}, {"d/"}, {kDeleted}, {}},
      {"same path twice", {"a.txt"}, {"a.txt", "a.txt"}, {kDeleted, kMissing}, {}},
      {"path inside a folder removed earlier",
       {"d/in.txt"},
       {"d", "d/in.txt"},
       {kDeleted, kMissing},
       {}},
      {"three paths in order",
       {"!ro.txt", "f.txt", "d/g.txt"},
       {"gone", "ro.txt", "d"},
       {kMissing, kFailed, kDeleted},
       {"f.txt", "ro.txt"}},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh scratch folder, so leftovers from one case never reach the next.
    ScratchDir scratch;
    Build(scratch, c.tree);
    ResetProgramState();
    // Seeding one line before the run checks that removal appends to g_arrCommands rather than
    // replacing it.
    g_arrCommands = {u"queued before"};
    CStringArray expected = g_arrCommands;
    for (size_t i = 0; i < c.configured.size(); ++i) {
      g_arrDeletePaths.push_back(scratch.Wide(c.configured[i]));
      expected.push_back(scratch.Wide(c.configured[i]) + c.outcomes[i]);
    }
    // The count is taken after building the tree, so only handles opened by the removal itself can
    // change it.
    const size_t handles = OpenHandleCount();

    RemoveConfiguredPaths(SystemFileSystem());

    EXPECT_EQ(g_arrCommands, expected);
    EXPECT_EQ(Leftovers(scratch), c.left);
    EXPECT_EQ(OpenHandleCount(), handles) << "a listing was left open";
    // A protected file that survives, whether named directly or left by a failure, must still
    // carry its mark afterwards.
    for (const std::string& item : c.tree) {
      const fs::path file = scratch.path() / fs::u8path(item.substr(1));
      if (item[0] == '!' && fs::exists(file)) {
        EXPECT_TRUE(IsProtected(file)) << item;
      }
    }
  }
  // Clears the globals the last case left behind, so they do not leak into other tests.
  ResetProgramState();
}

// A relative path belongs to the configuration's folder, not to the working
// folder: "logs" there goes, "logs" in the working folder stays.
TEST(RemoveConfiguredPaths, RelativePathsBelongToTheConfigurationsFolder) {
  ScratchDir scratch;
  Build(scratch, {"app/logs/a.txt", "app/data/b.txt", "work/logs/keep.txt", "work/data/keep.txt"});
  const fs::path before = fs::current_path();
  // Making "work" the working folder means a path resolved against the working folder would hit
  // work/logs, which must stay.
  fs::current_path(scratch.path() / "work");
  ResetProgramState();
  g_strDeletePathFolder = scratch.Wide("app") + WString(1, PathSeparator());
  const WString up = WidenAscii("..") + WString(1, PathSeparator());
  // "../app/data" is resolved from the configuration's folder app/, so it names app/data.
  // "missing" exists in neither folder.
  g_arrDeletePaths = {u"logs", up + u"app" + WString(1, PathSeparator()) + u"data", u"missing"};

  RemoveConfiguredPaths(SystemFileSystem());
  // The working folder is restored right after the call, before any expectation runs.
  fs::current_path(before);

  // Each line shows the path as it was configured, not as it was resolved.
  EXPECT_EQ(g_arrCommands, (CStringArray{u"logs" + kDeleted, g_arrDeletePaths[1] + kDeleted,
                                         u"missing" + kMissing}));
  // "app/" remains but is empty: logs and data went with their contents, while the folder that
  // holds the configuration stays.
  EXPECT_EQ(Leftovers(scratch),
            (std::set<std::string>{"app/", "work/", "work/logs/", "work/logs/keep.txt",
                                   "work/data/", "work/data/keep.txt"}));
  ResetProgramState();
}

}  // namespace
