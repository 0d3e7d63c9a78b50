// Removal on a fake file system: the order of operations, and refusals that
// the real file system of the test machine cannot be made to give.
#include <gtest/gtest.h>

#include <functional>

#include "plan/state.h"
#include "run/removal.h"
#include "sys/utf8.h"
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

  EXPECT_EQ(DeleteDirectory(*fake.Object("root")), 1);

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

  EXPECT_EQ(DeleteDirectory(*fake.Object("root")), 0);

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

    EXPECT_EQ(DeleteDirectory(*fake.Object("root")), c.result);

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

  EXPECT_EQ(DeleteDirectory(*fake.Object("root")), 1);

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
    EXPECT_EQ(DeletePath(*fake.Object("p")) != 0, c.result != 0);
    EXPECT_EQ(fake.Log(), c.log);
    EXPECT_EQ(fake.IsReadOnly("p"), (c.marks & kFakeReadOnly) != 0);
  }
}

TEST(RemoveConfiguredPaths, MissingPathIsNotTouchedAndFailuresDoNotStopTheRun) {
  FakeFileSystem fake;
  fake.UsePosixPaths("/");
  fake.AddFile("/app/busy/open.txt", kFakeInUse);
  fake.AddFile("/app/free/f.txt");
  ResetProgramState();
  g_strDeletePathFolder = u"/app/";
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
    g_strDeletePathFolder = u"/work";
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
    g_strDeletePathFolder = u"/work/";
    g_arrDeletePaths = {WidenAscii(c.configured)};

    RemoveConfiguredPaths(fake);

    EXPECT_EQ(g_arrCommands, CStringArray{WidenAscii(c.configured) + SuffixOf(c.suffix)});
    const std::string outcome = c.suffix;
    EXPECT_EQ(fake.Log(), outcome == "deleted" ? Lines{"rmdir /work/link"} : Lines{});
  }
  ResetProgramState();
}

// On Windows the system works the full path out; these are its answers
// where they matter (Wine's among them: "e:\\data\\...\\" comes back as
// "e:\\data\\..\\", which the open would take to the drive's root). Only
// "X:\\" and "\\\\server\\share\\" with names below them, the same two behind
// "\\\\?\\", and plain relative paths (from the configuration's folder,
// e:\\app) are opened.
TEST(RemoveConfiguredPaths, WindowsShapesThatAreRefusedUntouched) {
  struct WindowsCase {
    const char* configured;
    const char* full;  // what the system gives; null: the path itself
    const char* suffix;
  };
  const WindowsCase cases[] = {
      // Roots, devices, volumes and shares.
      {"e:\\", nullptr, "failed"},
      {"e:", nullptr, "failed"},
      {"E:.", nullptr, "failed"},
      {"e:\\x\\..", nullptr, "failed"},
      {"e:\\data\\.\\", nullptr, "failed"},
      {"e:\\\\", "e:\\", "failed"},
      {"\\\\?\\e:\\", nullptr, "failed"},
      {"\\\\.\\e:", nullptr, "failed"},
      {"\\\\?\\volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\", nullptr, "failed"},
      {"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\data", nullptr, "failed"},
      {"\\\\?\\Global\\e:\\", nullptr, "failed"},
      {"\\\\?\\Global\\e:\\data", nullptr, "failed"},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\", nullptr, "failed"},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume3\\data", nullptr, "failed"},
      {"\\??\\e:\\data", nullptr, "failed"},
      {"\\\\.\\e:\\data", nullptr, "failed"},
      {"//?/e:/data", "\\\\?\\e:\\data", "failed"},
      {"\\\\server\\share", nullptr, "failed"},
      {"\\\\server\\share\\", nullptr, "failed"},
      {"\\\\?\\unc\\server\\share", nullptr, "failed"},
      {"\\\\?\\UNC\\server\\share\\", nullptr, "failed"},
      // Names made only of dots, however the system trims them.
      {"e:\\...\\", "e:\\..\\", "failed"},
      {"e:\\...", "e:\\", "failed"},
      {"e:\\data\\...\\", "e:\\data\\..\\", "failed"},
      {"e:\\data\\...", "e:\\data\\...", "failed"},
      {"\\\\.\\e:\\data\\...\\", "\\\\.\\e:\\data\\..\\", "failed"},
      {"e:\\data\\sub\\...\\...\\...\\", "e:\\data\\sub\\..\\..\\..\\", "failed"},
      {"e:\\data\\.. .", "e:\\data\\..", "failed"},
      {"\\\\?\\e:\\data\\..\\data", nullptr, "failed"},
      {"\\\\?\\e:\\x\\.\\data", nullptr, "failed"},
      {"\\\\?\\e:\\\\data", nullptr, "failed"},
      // Streams, wildcards and devices.
      {"e:\\:$I30:$INDEX_ALLOCATION", nullptr, "failed"},
      {"e:\\::$INDEX_ALLOCATION", nullptr, "failed"},
      {"e:\\data::$INDEX_ALLOCATION", nullptr, "failed"},
      {"e:\\data:stream", nullptr, "failed"},
      {"\\\\server\\share\\::$INDEX_ALLOCATION", nullptr, "failed"},
      {"\\\\?\\e:\\data:x", nullptr, "failed"},
      {"e:\\data\\*", nullptr, "failed"},
      {"e:\\d?ta", nullptr, "failed"},
      {"e:\\data\\<", nullptr, "failed"},
      {"e:\\con", nullptr, "failed"},
      {"e:\\data\\NUL.txt", nullptr, "failed"},
      {"e:\\data\\com1", nullptr, "failed"},
      {"e:\\data\\Lpt9.log", nullptr, "failed"},
      {"e:\\data\\aux .txt", nullptr, "failed"},
      {"e:\\data\\conout$", nullptr, "failed"},
      {"e:\\data\\com\xc2\xb9", nullptr, "failed"},
      // Rooted without a drive, or relative to a drive's current folder.
      {"\\", "e:\\", "failed"},
      {"/", "e:\\", "failed"},
      {"\\data", "e:\\data", "failed"},
      {"/data", "e:\\data", "failed"},
      {"e:data", "e:\\data", "failed"},
      {"e:..\\data", "e:\\data", "failed"},
      // Accepted shapes.
      {"e:\\data", nullptr, "deleted"},
      {"E:\\data", "e:\\data", "deleted"},
      {"e:\\x\\..\\data", "e:\\data", "deleted"},
      {"e:/data", "e:\\data", "deleted"},
      {"e:\\data.", "e:\\data", "deleted"},
      {"\\\\?\\e:\\data", nullptr, "deleted"},
      {"\\\\?\\e:\\data\\", nullptr, "deleted"},
      {"\\\\server\\share\\data", nullptr, "deleted"},
      {"//server/share/data", "\\\\server\\share\\data", "deleted"},
      {"\\\\?\\UNC\\server\\share\\data", nullptr, "deleted"},
      {"..\\data", "e:\\data", "deleted"},
      {"e:\\data\\console", nullptr, "missing"},
      {"e:\\data\\com10", nullptr, "missing"},
      {"e:\\data\\...x", nullptr, "missing"},
      {"data", nullptr, "missing"},
      {"e:\\nothing\\x", nullptr, "missing"},
      {"f:\\data", nullptr, "missing"},
  };
  for (const WindowsCase& c : cases) {
    SCOPED_TRACE(c.configured);
    FakeFileSystem fake;
    fake.UseWindowsPaths();
    const std::string configured = c.configured;
    const bool relative = configured.find(':') == std::string::npos && configured[0] != '\\' &&
                          configured[0] != '/';
    if (c.full != nullptr) fake.SetFullPath(relative ? "e:\\app\\" + configured : configured, c.full);
    fake.AddFile("e:\\data\\f.txt");
    fake.AddFile("e:\\keep.txt");
    fake.AddFile("e:\\app\\Torvane_Uninstall.exe");
    fake.AddFile("\\\\server\\share\\data\\f.txt");
    const Lines before = fake.Paths();
    ResetProgramState();
    g_strDeletePathFolder = u"e:\\app\\";
    g_arrDeletePaths = {DecodeUtf8(c.configured)};

    RemoveConfiguredPaths(fake);

    EXPECT_EQ(g_arrCommands, CStringArray{DecodeUtf8(c.configured) + SuffixOf(c.suffix)});
    const std::string outcome = c.suffix;
    if (outcome == "failed") {
      ExpectUntouched(fake, before);
    } else if (outcome == "missing") {
      EXPECT_TRUE(fake.Log().empty());
    } else {
      const std::string data = configured.find("server") != std::string::npos
                                   ? "\\\\server\\share\\data"
                                   : "e:\\data";
      EXPECT_EQ(PathsActedOn(fake), (Lines{data, data + "\\f.txt", data + "\\f.txt", data, data}));
      EXPECT_EQ(fake.Paths().size(), before.size() - 2);
    }
  }
  ResetProgramState();
}

// Links in the folders above the last name, mount points and folders
// swapped while the path is opened, on both syntaxes. A link above the last
// name is followed only when the administrators own it; the last name is
// removed as it is, a link as a link; a folder at the top of a mount is
// never emptied.
struct TrustCase {
  const char* configured;
  const char* suffix;
  const char* gone;  // the path that the run removes, with what is below it
};

struct TrustTree {
  const char* name;
  PathSyntax syntax;
  std::function<void(FakeFileSystem&)> build;
  std::vector<TrustCase> cases;
};

void RunTrustCase(const TrustTree& tree, const TrustCase& c) {
  SCOPED_TRACE(std::string(tree.name) + ": " + c.configured);
  FakeFileSystem fake;
  if (tree.syntax == PathSyntax::kWindows) {
    fake.UseWindowsPaths();
  } else {
    fake.UsePosixPaths("/");
  }
  tree.build(fake);
  const Lines before = fake.Paths();
  ResetProgramState();
  g_strDeletePathFolder = tree.syntax == PathSyntax::kWindows ? u"e:\\app\\" : u"/app/";
  g_arrDeletePaths = {WidenAscii(c.configured)};

  RemoveConfiguredPaths(fake);

  EXPECT_EQ(g_arrCommands, CStringArray{WidenAscii(c.configured) + SuffixOf(c.suffix)});
  Lines left;
  const std::string gone = c.gone != nullptr ? c.gone : "";
  const char separator = tree.syntax == PathSyntax::kWindows ? '\\' : '/';
  for (const std::string& path : before) {
    const bool below = !gone.empty() && (path == gone || path.rfind(gone + separator, 0) == 0);
    if (!below) left.push_back(path);
  }
  EXPECT_EQ(fake.Paths(), left);
  if (gone.empty()) {
    for (const std::string& line : fake.Log()) {
      EXPECT_TRUE(line.rfind("delete", 0) != 0 && line.rfind("rmdir", 0) != 0 &&
                  line.rfind("reset", 0) != 0)
          << line;
    }
  }
  ResetProgramState();
}

TEST(RemoveConfiguredPaths, LinksAboveTheLastNameAreFollowedOnlyWhenAdministratorsOwnThem) {
  const TrustTree trees[] = {
      {"Linux", PathSyntax::kPosix,
       [](FakeFileSystem& f) {
         f.AddFile("/target/sub/s.txt");
         f.AddFile("/target/t.txt");
         f.AddLink("/work/user", "/target");
         f.AddLink("/work/root", "/target", kFakeAdminOwned);
         f.AddLink("/work/rel", "../target", kFakeAdminOwned);
         f.AddLink("/work/dots", "./../target/.", kFakeAdminOwned);
         f.AddLink("/work/chain", "/work/user", kFakeAdminOwned);
         f.AddLink("/work/trusted-chain", "rel", kFakeAdminOwned);
         f.AddLink("/work/loop", "/work/loop", kFakeAdminOwned);
         f.AddLink("/work/unreadable", "", kFakeAdminOwned);
         f.AddFolder("/work/mnt/inner", kFakeMountRoot);
         f.AddFile("/work/mnt/inner/m.txt");
         f.AddFile("/work/mnt/below/b.txt");
         f.AddFile("/work/data/f.txt");
         f.AddFile("/app/sub/a.txt");
       },
       {
           {"/work/user/sub", "failed", nullptr},
           {"/work/user/none", "failed", nullptr},
           {"/work/root/sub", "deleted", "/target/sub"},
           {"/work/rel/sub", "deleted", "/target/sub"},
           {"/work/dots/sub", "deleted", "/target/sub"},
           {"/work/chain/sub", "failed", nullptr},
           {"/work/trusted-chain/sub", "deleted", "/target/sub"},
           {"/work/loop/sub", "failed", nullptr},
           {"/work/unreadable/sub", "failed", nullptr},
           {"/work/root/none", "missing", nullptr},
           {"/work/user", "deleted", "/work/user"},
           {"/work/user/", "failed", nullptr},
           {"/work/root/", "failed", nullptr},
           {"/work/mnt/inner", "failed", nullptr},
           {"/work/mnt/inner/m.txt", "deleted", "/work/mnt/inner/m.txt"},
           {"/work/mnt/below", "deleted", "/work/mnt/below"},
           {"/work/data/f.txt/x", "missing", nullptr},
           {"/work/data/f.txt/", "missing", nullptr},
           {"sub", "deleted", "/app/sub"},
           {"../work/data", "deleted", "/work/data"},
           {"../work/user/sub", "failed", nullptr},
       }},
      {"Windows", PathSyntax::kWindows,
       [](FakeFileSystem& f) {
         f.AddFile("e:\\target\\sub\\s.txt");
         f.AddFile("e:\\target\\t.txt");
         f.AddLink("e:\\work\\user", "\\??\\e:\\target");
         f.AddLink("e:\\work\\admin", "\\??\\e:\\target", kFakeAdminOwned);
         f.AddLink("e:\\work\\rel", "..\\target", kFakeAdminOwned);
         f.AddLink("e:\\work\\share", "\\??\\UNC\\server\\share\\target", kFakeAdminOwned);
         f.AddLink("e:\\work\\device", "\\Device\\HarddiskVolume3\\target", kFakeAdminOwned);
         f.AddLink("e:\\work\\chain", "\\??\\e:\\work\\user", kFakeAdminOwned);
         f.AddLink("e:\\work\\loop", "\\??\\e:\\work\\loop", kFakeAdminOwned);
         f.AddFolder("e:\\work\\own", kFakeLink | kFakeOwnReparse);
         f.AddFile("e:\\work\\own\\sub\\o.txt");
         f.AddFolder("e:\\work\\mnt", kFakeMountRoot);
         f.AddFile("e:\\work\\mnt\\m.txt");
         f.AddFile("\\\\server\\share\\target\\sub\\s.txt");
         f.AddFile("e:\\app\\sub\\a.txt");
       },
       {
           {"e:\\work\\user\\sub", "failed", nullptr},
           {"e:\\work\\admin\\sub", "deleted", "e:\\target\\sub"},
           {"e:\\work\\rel\\sub", "deleted", "e:\\target\\sub"},
           {"e:\\work\\share\\sub", "deleted", "\\\\server\\share\\target\\sub"},
           {"e:\\work\\device\\sub", "failed", nullptr},
           {"e:\\work\\chain\\sub", "failed", nullptr},
           {"e:\\work\\loop\\sub", "failed", nullptr},
           {"e:\\work\\own\\sub", "deleted", "e:\\work\\own\\sub"},
           {"e:\\work\\user", "deleted", "e:\\work\\user"},
           {"e:\\work\\user\\", "deleted", "e:\\work\\user"},
           {"e:\\work\\mnt", "failed", nullptr},
           {"e:\\target\\t.txt\\", "missing", nullptr},
           {"e:\\target\\sub\\", "deleted", "e:\\target\\sub"},
           {"sub", "deleted", "e:\\app\\sub"},
       }},
  };
  for (const TrustTree& tree : trees) {
    for (const TrustCase& c : tree.cases) RunTrustCase(tree, c);
  }
}

// Someone swaps a folder on the way for a link while the path is opened:
// before the folder is opened, the link is what is seen, and refused; after
// it, the folder opened is gone, and nothing below the link is touched.
TEST(RemoveConfiguredPaths, FolderSwappedForALinkWhileThePathIsOpened) {
  struct Case {
    const char* before;  // the name whose opening the swap precedes
    const char* suffix;
  };
  for (const Case& c : {Case{"/work/data", "failed"}, Case{"/work/data/sub", "failed"}}) {
    SCOPED_TRACE(c.before);
    FakeFileSystem fake;
    fake.UsePosixPaths("/");
    fake.AddFile("/work/data/sub/f.txt");
    fake.AddFile("/target/sub/t.txt");
    fake.BeforeOpening(c.before, [&fake] {
      fake.Erase("/work/data");
      fake.AddLink("/work/data", "/target");
    });
    ResetProgramState();
    g_arrDeletePaths = {u"/work/data/sub"};

    RemoveConfiguredPaths(fake);

    EXPECT_EQ(g_arrCommands, CStringArray{u"/work/data/sub" + SuffixOf(c.suffix)});
    EXPECT_EQ(fake.Paths(), (Lines{"/", "/work", "/target", "/target/sub", "/target/sub/t.txt",
                                   "/work/data"}));
    EXPECT_TRUE(fake.Log().empty());
  }
  ResetProgramState();
}

// A chain of folders, each holding a file and the next folder, made up as it
// is walked so that a deep one costs nothing to build.
class ChainFileSystem {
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

  // The configured folder at the chain's top.
  class Top : public FileObject {
   public:
    explicit Top(ChainFileSystem& chain) : chain_(chain) {}
    PathAttributes Attributes() override {
      PathAttributes folder;
      folder.directory = true;
      return folder;
    }
    bool LeadsElsewhere() override { return false; }
    bool OwnedByAdministrators() override { return false; }
    bool IsTop() override { return false; }
    std::optional<WString> LinkTarget() override { return std::nullopt; }
    OpenStatus OpenChild(const WString&, std::unique_ptr<FileObject>&) override {
      return OpenStatus::kMissing;
    }
    std::unique_ptr<FolderListing> List() override { return std::make_unique<Level>(chain_, 0); }
    bool Remove() override {
      if (chain_.open != 0) chain_.outOfOrder = true;
      return ++chain_.removedFolders, true;
    }

   private:
    ChainFileSystem& chain_;
  };

 private:
  int depth_;
};

// The walk keeps its levels on a stack of its own: a tree 2 000 folders deep
// is removed on a thread whose stack is far too small for one call per level.
TEST(DeleteDirectory, DepthIsBoundedByMemoryNotByTheThreadsStack) {
  constexpr int kDepth = 2000;
  ChainFileSystem chain(kDepth);
  int32_t result = -1;
  ChainFileSystem::Top top(chain);
  ASSERT_TRUE(RunOnSmallStack(64 * 1024, [&] { result = DeletePath(top); }));

  EXPECT_EQ(result, 1);
  EXPECT_EQ(chain.deletedFiles, kDepth);
  EXPECT_EQ(chain.removedFolders, kDepth);
  EXPECT_EQ(chain.mostOpen, kDepth) << "one open listing per level reached";
  EXPECT_EQ(chain.open, 0);
  EXPECT_FALSE(chain.outOfOrder);
}

}  // namespace
