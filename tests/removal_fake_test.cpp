// Removal on a fake file system: the order of operations, and refusals that
// the real file system of the test machine cannot be made to give.
#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "tests/support/fake_filesystem.h"
#include "tests/support/small_stack.h"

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

struct RefusalCase {
  const char* configured;
  const char* suffix;  // "failed", "deleted" or "missing"
};

WString SuffixOf(const std::string& outcome) {
  if (outcome == "deleted") return u" deleted successfully.";
  if (outcome == "missing") return u" does not exist.";
  return kFailed;
}

// Every path the operations log names, without the operation.
Lines PathsActedOn(const FakeFileSystem& fake) {
  Lines paths;
  for (const std::string& line : fake.Log()) paths.push_back(line.substr(line.find(' ') + 1));
  return paths;
}

// A refused path leaves every path in place, and the file system was asked
// nothing but full paths.
void ExpectUntouched(const FakeFileSystem& fake, const Lines& before) {
  EXPECT_EQ(fake.Paths(), before);
  EXPECT_TRUE(fake.Log().empty());
  for (const std::string& question : fake.Questions()) {
    EXPECT_EQ(question.rfind("full ", 0), 0u) << question;
  }
}

// A configured path that names the root, or a folder only by way of "." or
// "..", gets the failure line and the file system is not even asked about
// it; any other path is worked out to its full path, which is all that the
// checks and the deletion see. The line shows the path as configured.
TEST(RemoveConfiguredPaths, LinuxRootAndDotsAreRefusedUntouched) {
  const RefusalCase cases[] = {
      {"/", "failed"},           {"//", "failed"},          {"///", "failed"},
      {"/x/..", "failed"},       {"/work/..", "failed"},    {"/work/data/..", "failed"},
      {"/..", "failed"},         {".", "failed"},           {"..", "failed"},
      {"./", "failed"},          {"data/.", "failed"},      {"data/./", "failed"},
      {"data/..", "failed"},     {"../..", "failed"},       {"data/../../", "failed"},
      {"", "failed"},            {"/work/../../x/../", "failed"},
      {"data", "deleted"},       {"./data", "deleted"},     {"/work/data", "deleted"},
      {"/work/data/../data", "deleted"},                    {"x/../data", "deleted"},
      {"/x/../work/data", "deleted"},                       {"nothing/..x", "missing"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.configured);
    FakeFileSystem fake;
    fake.UsePosixPaths("/work");
    fake.AddFile("/work/data/f.txt");
    fake.AddFile("/work/keep.txt");
    fake.AddFile("/other/o.txt");
    const Lines before = fake.Paths();
    ResetProgramState();
    g_arrDeletePaths = {WidenAscii(c.configured)};

    RemoveConfiguredPaths(fake);

    EXPECT_EQ(g_arrCommands, CStringArray{WidenAscii(c.configured) + SuffixOf(c.suffix)});
    const std::string outcome = c.suffix;
    if (outcome == "failed") {
      ExpectUntouched(fake, before);
    } else if (outcome == "deleted") {
      EXPECT_EQ(fake.Paths(), (Lines{"/", "/work", "/work/keep.txt", "/other", "/other/o.txt"}));
      EXPECT_EQ(PathsActedOn(fake), (Lines{"/work/data", "/work/data/f.txt", "/work/data/f.txt",
                                           "/work/data", "/work/data"}));
    }
  }
  ResetProgramState();
}

// A link is only ever removed as a link: named through "." or ".." it is
// refused, named itself it goes alone, and what it points to stays.
TEST(RemoveConfiguredPaths, LinkNamedThroughDotsIsRefusedNamedItselfGoesAlone) {
  const RefusalCase cases[] = {
      {"link/.", "failed"},          {"/work/link/.", "failed"},  {"link/./", "failed"},
      {"link/..", "failed"},         {"link/target/..", "failed"},
      {"link", "deleted"},           {"./link", "deleted"},       {"link/x/../../link", "deleted"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.configured);
    FakeFileSystem fake;
    fake.UsePosixPaths("/work");
    fake.AddFolder("/work/link", kFakeLink);
    fake.AddFile("/target/f.txt");
    ResetProgramState();
    g_arrDeletePaths = {WidenAscii(c.configured)};

    RemoveConfiguredPaths(fake);

    EXPECT_EQ(g_arrCommands, CStringArray{WidenAscii(c.configured) + SuffixOf(c.suffix)});
    const std::string outcome = c.suffix;
    EXPECT_EQ(fake.Log(), outcome == "deleted" ? Lines{"rmdir /work/link"} : Lines{});
  }
  ResetProgramState();
}

// On Windows the system works the full path out; these are its answers.
TEST(RemoveConfiguredPaths, WindowsDrivesVolumesAndSharesAreRefusedUntouched) {
  struct WindowsCase {
    const char* configured;
    const char* full;  // what the system gives; null: not needed
    const char* suffix;
  };
  const WindowsCase cases[] = {
      {"e:\\", "e:\\", "failed"},
      {"e:", nullptr, "failed"},
      {"E:.", nullptr, "failed"},
      {"e:\\x\\..", nullptr, "failed"},
      {"e:\\data\\.\\", nullptr, "failed"},
      {"\\", "e:\\", "failed"},
      {"/", "e:\\", "failed"},
      {"e:\\\\", "e:\\", "failed"},
      {"\\\\?\\e:\\", "\\\\?\\e:\\", "failed"},
      {"\\\\.\\e:", "\\\\.\\e:", "failed"},
      {"\\\\?\\volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\",
       "\\\\?\\volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\", "failed"},
      {"\\\\server\\share", "\\\\server\\share", "failed"},
      {"\\\\server\\share\\", "\\\\server\\share\\", "failed"},
      {"\\\\?\\unc\\server\\share", "\\\\?\\unc\\server\\share", "failed"},
      {"e:\\data", "e:\\data", "deleted"},
      {"data", "e:\\data", "deleted"},
      {"e:\\x\\..\\data", "e:\\data", "deleted"},
      {"e:/data", "e:\\data", "deleted"},
  };
  for (const WindowsCase& c : cases) {
    SCOPED_TRACE(c.configured);
    FakeFileSystem fake;
    fake.UseWindowsPaths();
    if (c.full != nullptr) fake.SetFullPath(c.configured, c.full);
    fake.AddFile("e:\\data\\f.txt");
    fake.AddFile("e:\\keep.txt");
    const Lines before = fake.Paths();
    ResetProgramState();
    g_arrDeletePaths = {WidenAscii(c.configured)};

    RemoveConfiguredPaths(fake);

    EXPECT_EQ(g_arrCommands, CStringArray{WidenAscii(c.configured) + SuffixOf(c.suffix)});
    const std::string outcome = c.suffix;
    if (outcome == "failed") {
      ExpectUntouched(fake, before);
    } else {
      EXPECT_EQ(fake.Paths(), (Lines{"e:\\", "e:\\keep.txt"}));
      EXPECT_EQ(PathsActedOn(fake), (Lines{"e:\\data", "e:\\data\\f.txt", "e:\\data\\f.txt",
                                           "e:\\data", "e:\\data"}));
    }
  }
  ResetProgramState();
}

// A chain of folders, each holding a file and the next folder, made up as it
// is walked so that a deep one costs nothing to build.
class ChainFileSystem : public FileSystem {
 public:
  explicit ChainFileSystem(int depth) : depth_(depth) {}

  int deletedFiles = 0;
  int removedFolders = 0;
  int open = 0;
  int mostOpen = 0;
  bool outOfOrder = false;  // a folder removed while one inside it was open

  class Level : public FolderListing {
   public:
    Level(ChainFileSystem& chain, int level) : chain_(chain), level_(level) {
      chain_.mostOpen = std::max(chain_.mostOpen, ++chain_.open);
    }
    ~Level() override { --chain_.open; }
    bool Next(FolderEntry& entry) override {
      static const char16_t* const kNames[] = {u".", u"..", u"f", u"d"};
      const int count = level_ + 1 < chain_.depth_ ? 4 : 3;
      if (next_ >= count) return false;
      entry.name = kNames[next_];
      entry.attributes = PathAttributes();
      entry.attributes.directory = next_ != 2;
      ++next_;
      return true;
    }
    std::unique_ptr<FolderListing> OpenSubfolder() override {
      return std::make_unique<Level>(chain_, level_ + 1);
    }
    bool DeleteEntry() override { return ++chain_.deletedFiles, true; }
    void ResetEntryAttributes() override {}
    bool RemoveSubfolder() override {
      // Only the levels up to this one may still be open.
      if (chain_.open != level_ + 1) chain_.outOfOrder = true;
      return ++chain_.removedFolders, true;
    }

   private:
    ChainFileSystem& chain_;
    int level_;
    int next_ = 0;
  };

  PathSyntax Syntax() const override { return PathSyntax::kPosix; }
  bool IgnoresNameCase() const override { return false; }
  std::optional<WString> FullPath(const WString& path) override { return path; }
  bool PathExists(const WString&) override { return true; }
  std::optional<PathAttributes> AttributesOf(const WString&) override {
    PathAttributes folder;
    folder.directory = true;
    return folder;
  }
  bool RemoveFile(const WString&) override { return false; }
  std::unique_ptr<FolderListing> OpenFolder(const WString&) override {
    return std::make_unique<Level>(*this, 0);
  }
  bool RemoveFolder(const WString&) override {
    if (open != 0) outOfOrder = true;
    return ++removedFolders, true;
  }

 private:
  int depth_;
};

// The walk keeps its levels on a stack of its own: a tree 2 000 folders deep
// is removed on a thread whose stack is far too small for one call per level.
TEST(DeleteDirectory, DepthIsBoundedByMemoryNotByTheThreadsStack) {
  constexpr int kDepth = 2000;
  ChainFileSystem chain(kDepth);
  int32_t result = -1;
  ASSERT_TRUE(RunOnSmallStack(64 * 1024, [&] { result = DeletePath(u"top", chain); }));

  EXPECT_EQ(result, 1);
  EXPECT_EQ(chain.deletedFiles, kDepth);
  EXPECT_EQ(chain.removedFolders, kDepth);
  EXPECT_EQ(chain.mostOpen, kDepth) << "one open listing per level reached";
  EXPECT_EQ(chain.open, 0);
  EXPECT_FALSE(chain.outOfOrder);
}

}  // namespace
