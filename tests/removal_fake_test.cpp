// Removal on a fake file system: the order of operations, and refusals that
// the real file system of the test machine cannot be made to give.
#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "tests/support/fake_filesystem.h"

namespace {

using Lines = std::vector<std::string>;

const WString kFailed =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

// Names are added out of alphabetical order: the walk must follow the
// listing, not sort it.
TEST(DeleteDirectory, DepthFirstInListingOrderClosingEachListingFirst) {
  FakeFileSystem fake;
  fake.AddFile("root/z.txt", kFakeReadOnly);
  fake.AddFile("root/sub/b.txt");
  fake.AddFolder("root/sub/inner");
  fake.AddFile("root/sub/inner/c.txt");
  fake.AddFolder("root/sub/empty");
  fake.AddFile("root/a.txt");

  EXPECT_EQ(DeleteDirectory(u"root", fake), 1);

  const Lines expected = {
      "list root",
      "reset root/z.txt",          "delete root/z.txt",
      "list root/sub",
      "reset root/sub/b.txt",      "delete root/sub/b.txt",
      "list root/sub/inner",
      "reset root/sub/inner/c.txt", "delete root/sub/inner/c.txt",
      "close root/sub/inner",      "rmdir root/sub/inner",
      "list root/sub/empty",
      "close root/sub/empty",      "rmdir root/sub/empty",
      "close root/sub",            "rmdir root/sub",
      "reset root/a.txt",          "delete root/a.txt",
      "close root",                "rmdir root",
  };
  EXPECT_EQ(fake.Log(), expected);
  EXPECT_TRUE(fake.Paths().empty());
}

// A file that stays keeps every folder above it; everything else still goes.
TEST(DeleteDirectory, FileInUseKeepsOnlyItsOwnFolders) {
  FakeFileSystem fake;
  fake.AddFile("root/a.txt");
  fake.AddFile("root/keep/b.txt");
  fake.AddFile("root/keep/deep/c.txt");
  fake.AddFile("root/keep/deep/busy.log", kFakeInUse);
  fake.AddFile("root/keep/deep/d.txt");
  fake.AddFile("root/keep/side/e.txt");
  fake.AddFolder("root/empty");
  fake.AddFile("root/z.txt");

  EXPECT_EQ(DeleteDirectory(u"root", fake), 0);

  EXPECT_EQ(fake.Paths(), (Lines{"root", "root/keep", "root/keep/deep", "root/keep/deep/busy.log"}));
  EXPECT_EQ(fake.OpenListings(), 0);
}

TEST(DeleteDirectory, FolderThatCannotBeListedIsStillTriedToRemove) {
  struct Case {
    const char* name;
    bool withFile;
    int32_t result;
  };
  for (const Case& c : {Case{"empty", false, 1}, Case{"holding a file", true, 0}}) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    fake.AddFolder("root/locked", kFakeUnlistable);
    if (c.withFile) fake.AddFile("root/locked/f.txt");
    fake.AddFile("root/g.txt");

    EXPECT_EQ(DeleteDirectory(u"root", fake), c.result);

    const Lines left = c.withFile ? Lines{"root", "root/locked", "root/locked/f.txt"} : Lines{};
    EXPECT_EQ(fake.Paths(), left);
  }
}

// Inside a folder a link goes by itself: it is never listed, and its
// attributes are never reset, since either could reach what it points to.
TEST(DeleteDirectory, LinksInsideAreRemovedWithoutBeingFollowed) {
  FakeFileSystem fake;
  fake.AddFolder("root/folder-link", kFakeLink);
  fake.AddFile("root/file-link", kFakeLink);

  EXPECT_EQ(DeleteDirectory(u"root", fake), 1);

  const Lines expected = {"list root",   "rmdir root/folder-link", "delete root/file-link",
                          "close root", "rmdir root"};
  EXPECT_EQ(fake.Log(), expected);
}

struct PathCase {
  const char* name;
  unsigned marks;
  bool folder;
  int32_t result;
  Lines log;
};

TEST(DeletePath, NamedPathIsDeletedAsWhatItIs) {
  const PathCase cases[] = {
      {"plain file", 0, false, 1, {"delete p"}},
      {"read-only file keeps its mark", kFakeReadOnly, false, 0, {"delete p"}},
      {"file in use", kFakeInUse, false, 0, {"delete p"}},
      {"link to a file", kFakeLink, false, 1, {"delete p"}},
      {"link to a folder", kFakeLink, true, 1, {"rmdir p"}},
      {"folder", 0, true, 1, {"list p", "close p", "rmdir p"}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem fake;
    if (c.folder) {
      fake.AddFolder("p", c.marks);
    } else {
      fake.AddFile("p", c.marks);
    }
    EXPECT_EQ(DeletePath(u"p", fake) != 0, c.result != 0);
    EXPECT_EQ(fake.Log(), c.log);
    EXPECT_EQ(fake.IsReadOnly("p"), (c.marks & kFakeReadOnly) != 0);
  }
}

TEST(RemoveConfiguredPaths, MissingPathIsNotTouchedAndFailuresDoNotStopTheRun) {
  FakeFileSystem fake;
  fake.AddFile("busy/open.txt", kFakeInUse);
  fake.AddFile("free/f.txt");
  ResetProgramState();
  g_arrDeletePaths = {u"missing", u"busy", u"free"};

  RemoveConfiguredPaths(fake);

  EXPECT_EQ(g_arrCommands, (CStringArray{u"missing does not exist.", u"busy" + kFailed,
                                         u"free deleted successfully."}));
  for (const std::string& line : fake.Log()) EXPECT_EQ(line.find("missing"), std::string::npos);
  ResetProgramState();
}

}  // namespace
