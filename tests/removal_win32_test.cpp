// Removal on Windows: files held open by someone else, and the length limit
// of the folder listing.
#include <windows.h>

#include <set>

#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "tests/support/scratch.h"

namespace fs = std::filesystem;

namespace {

const WString kFailed =
    u" deleted failed,please check whether the file or the file in the directory is occupied or "
    u"opened.";

// Keeps a file open, shared for reading and writing but not for deleting.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& file)
      : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(RemoveConfiguredPathsWin32, FileHeldOpenKeepsItselfAndTheFoldersAboveIt) {
  ScratchDir scratch;
  scratch.Write("root/a.txt", "a");
  scratch.Write("root/keep/b.txt", "b");
  const fs::path busy = scratch.Write("root/keep/deep/busy.log", "busy");
  scratch.Write("root/keep/deep/c.txt", "c");
  scratch.Write("root/keep/side/d.txt", "d");
  scratch.Write("root/z.txt", "z");
  const fs::path named = scratch.Write("named.log", "named");
  HeldOpen holdBusy(busy);
  HeldOpen holdNamed(named);
  ASSERT_TRUE(holdBusy.ok() && holdNamed.ok());
  ResetProgramState();
  g_arrDeletePaths = {scratch.Wide("root"), scratch.Wide("named.log")};

  RemoveConfiguredPaths(SystemFileSystem());

  EXPECT_EQ(g_arrCommands,
            (CStringArray{scratch.Wide("root") + kFailed, scratch.Wide("named.log") + kFailed}));
  std::set<fs::path> left;
  for (const auto& e : fs::recursive_directory_iterator(scratch.path())) left.insert(e.path());
  const fs::path root = scratch.path() / "root";
  EXPECT_EQ(left, (std::set<fs::path>{root, root / "keep", root / "keep" / "deep", busy, named}));
  ResetProgramState();
}

const wchar_t* Native(const WString& path) { return reinterpret_cast<const wchar_t*>(path.c_str()); }

bool Exists(const WString& path) { return GetFileAttributesW(Native(path)) != INVALID_FILE_ATTRIBUTES; }

// The listing pattern is the folder path and "\*.*": a folder path of 255
// characters still gets listed, one of 256 does not.
TEST(DeleteDirectoryWin32, PatternOfMaxPathCharactersListsNothing) {
  struct Case {
    size_t patternLength;
    bool withFile;
    int32_t result;
  };
  for (const Case& c : {Case{MAX_PATH - 1, true, 1}, Case{MAX_PATH, true, 0},
                        Case{MAX_PATH, false, 1}}) {
    SCOPED_TRACE(c.patternLength);
    ScratchDir scratch;
    const WString base = scratch.Wide() + u"\\";
    const size_t folderLength = c.patternLength - 4;
    ASSERT_LT(base.size(), folderLength);
    const WString folder = base + WString(folderLength - base.size(), u'n');
    const WString file = folder + u"\\f";
    CreateDirectoryW(Native(folder), nullptr);
    if (c.withFile) {
      CloseHandle(CreateFileW(Native(file), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    }
    ASSERT_TRUE(Exists(folder));
    ASSERT_EQ(Exists(file), c.withFile);

    EXPECT_EQ(DeleteDirectory(folder, SystemFileSystem()), c.result);

    EXPECT_EQ(Exists(file), c.withFile && c.result == 0);
  }
}

}  // namespace
