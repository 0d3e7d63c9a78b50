// Removal on Linux: links, names that are not UTF-8, and a folder swapped
// for a link while the walk runs.
#include <fstream>

#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "sys/utf8.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

// A folder outside the configured one, with a file in it.
struct Outside {
  explicit Outside(const ScratchDir& scratch)
      : folder(scratch.path() / "outside"), file(scratch.Write("outside/keep.txt", "keep")) {}
  fs::path folder;
  fs::path file;
};

TEST(DeletePathPosix, LinkToAFolderOutsideGoesAloneWherever) {
  struct Case {
    const char* name;
    const char* link;        // where the link is made
    const char* configured;  // what is configured
    int32_t result;
    bool linkLeft;
  };
  const Case cases[] = {
      {"inside a configured folder", "root/link", "root", 1, false},
      {"configured itself", "link", "link", 1, false},
      // With the closing slash the system itself would follow the link: it
      // is refused rather than followed.
      {"configured with a closing slash", "link", "link/", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const Outside outside(scratch);
    scratch.Write("root/own.txt", "own");
    fs::create_directory_symlink(outside.folder, scratch.path() / c.link);

    EXPECT_EQ(DeletePath(scratch.Wide(c.configured), SystemFileSystem()) != 0, c.result != 0);

    EXPECT_EQ(fs::is_symlink(scratch.path() / c.link), c.linkLeft);
    EXPECT_TRUE(fs::exists(outside.file));
  }
}

// The folder operation itself never lists through a link, with or without
// the closing slash that would make the system follow it.
TEST(DeleteDirectoryPosix, LinkIsNeverListed) {
  for (const char* configured : {"link", "link/"}) {
    SCOPED_TRACE(configured);
    ScratchDir scratch;
    const Outside outside(scratch);
    fs::create_directory_symlink(outside.folder, scratch.path() / "link");

    EXPECT_EQ(DeleteDirectory(scratch.Wide(configured), SystemFileSystem()), 0);
    EXPECT_TRUE(fs::exists(outside.file));
  }
}

TEST(DeletePathPosix, DanglingLinkExistsAndIsDeleted) {
  ScratchDir scratch;
  fs::create_symlink(scratch.path() / "nowhere", scratch.path() / "dangling");
  ResetProgramState();
  g_arrDeletePaths = {scratch.Wide("dangling")};

  RemoveConfiguredPaths(SystemFileSystem());

  EXPECT_EQ(g_arrCommands, CStringArray{scratch.Wide("dangling") + u" deleted successfully."});
  EXPECT_FALSE(fs::is_symlink(scratch.path() / "dangling"));
  ResetProgramState();
}

TEST(DeleteDirectoryPosix, NamesThatAreNotUtf8AreDeletedToo) {
  ScratchDir scratch;
  const fs::path folder = scratch.path() / "root";
  fs::create_directories(folder / "caf\xe9");  // Latin-1, not UTF-8
  std::ofstream(folder / "caf\xe9" / "\xff\xfe.txt") << "x";

  EXPECT_EQ(DeleteDirectory(scratch.Wide("root"), SystemFileSystem()), 1);
  EXPECT_FALSE(fs::exists(folder));
}

// Hands everything to the real file system, but swaps the folder `victim`
// for a link to `target` just before the walk opens it.
class SwappingFileSystem : public FileSystem {
 public:
  SwappingFileSystem(fs::path victim, fs::path movedTo, fs::path target)
      : victim_(std::move(victim)), movedTo_(std::move(movedTo)), target_(std::move(target)) {}

  void BeforeOpening(const fs::path& folder) {
    if (folder != victim_) return;
    fs::rename(victim_, movedTo_);
    fs::create_directory_symlink(target_, victim_);
  }

  std::unique_ptr<FolderListing> Wrap(std::unique_ptr<FolderListing> real, const fs::path& folder);

  bool IgnoresNameCase() const override { return real_.IgnoresNameCase(); }
  bool PathExists(const WString& path) override { return real_.PathExists(path); }
  std::optional<PathAttributes> AttributesOf(const WString& path) override {
    return real_.AttributesOf(path);
  }
  bool RemoveFile(const WString& path) override { return real_.RemoveFile(path); }
  std::unique_ptr<FolderListing> OpenFolder(const WString& path) override {
    const fs::path folder = fs::u8path(EncodeUtf8(path));
    BeforeOpening(folder);
    return Wrap(real_.OpenFolder(path), folder);
  }
  bool RemoveFolder(const WString& path) override { return real_.RemoveFolder(path); }

 private:
  FileSystem& real_ = SystemFileSystem();
  fs::path victim_, movedTo_, target_;
};

class SwappingListing : public FolderListing {
 public:
  SwappingListing(SwappingFileSystem& owner, std::unique_ptr<FolderListing> real, fs::path folder)
      : owner_(owner), real_(std::move(real)), folder_(std::move(folder)) {}

  bool Next(FolderEntry& entry) override {
    if (!real_->Next(entry)) return false;
    current_ = folder_ / fs::u8path(EncodeUtf8(entry.name));
    return true;
  }
  std::unique_ptr<FolderListing> OpenSubfolder() override {
    owner_.BeforeOpening(current_);
    return owner_.Wrap(real_->OpenSubfolder(), current_);
  }
  bool DeleteEntry() override { return real_->DeleteEntry(); }
  void ResetEntryAttributes() override { real_->ResetEntryAttributes(); }
  bool RemoveSubfolder() override { return real_->RemoveSubfolder(); }

 private:
  SwappingFileSystem& owner_;
  std::unique_ptr<FolderListing> real_;
  fs::path folder_;
  fs::path current_;
};

std::unique_ptr<FolderListing> SwappingFileSystem::Wrap(std::unique_ptr<FolderListing> real,
                                                        const fs::path& folder) {
  if (!real) return nullptr;
  return std::make_unique<SwappingListing>(*this, std::move(real), folder);
}

// The folder was seen as a folder, but a link stands in its place by the
// time it is opened: the walk must not reach the link's target.
TEST(DeleteDirectoryPosix, FolderSwappedForALinkDuringTheWalkLeadsNowhere) {
  struct Case {
    const char* victim;
    bool walkGoesOn;  // beside the link, inside the configured folder
  };
  for (const Case& c : {Case{"root", false}, Case{"root/sub", true}}) {
    SCOPED_TRACE(c.victim);
    ScratchDir scratch;
    const Outside outside(scratch);
    scratch.Write("root/a.txt", "a");
    scratch.Write("root/sub/b.txt", "b");
    scratch.Write("root/z.txt", "z");
    SwappingFileSystem swapping(scratch.path() / c.victim, scratch.path() / "moved",
                                outside.folder);

    EXPECT_EQ(DeleteDirectory(scratch.Wide("root"), swapping), 0);

    EXPECT_TRUE(fs::exists(outside.file));
    EXPECT_TRUE(fs::is_symlink(scratch.path() / c.victim));
    if (c.walkGoesOn) {
      EXPECT_FALSE(fs::exists(scratch.path() / "root/a.txt"));
      EXPECT_FALSE(fs::exists(scratch.path() / "root/z.txt"));
    }
  }
}

}  // namespace
