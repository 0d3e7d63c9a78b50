// Removal on Windows, walked by handles: files held open by someone else,
// read-only, hidden and system files, long and non-ASCII names, full paths
// worked out by the system, and the length limit of the folder listing.
#include <windows.h>

#include <set>

#include <gtest/gtest.h>

#include "plan/state.h"
#include "run/removal.h"
#include "sys/utf8.h"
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

    const OpenedPath opened = OpenConfiguredPath(SystemFileSystem(), folder, WString());
    ASSERT_EQ(opened.status, OpenedPath::kOpened);
    EXPECT_EQ(DeleteDirectory(*opened.object), c.result);

    EXPECT_EQ(Exists(file), c.withFile && c.result == 0);
  }
}

// Creates the file `relative` (UTF-8, '/' between names) below the scratch
// folder with the attribute bits given, through a "\\\\?\\" path so that it
// may be longer than MAX_PATH. Returns that path.
WString MakeFile(const ScratchDir& scratch, const std::string& relative, DWORD attributes) {
  WString path = u"\\\\?\\" + scratch.Wide();
  const WString names = DecodeUtf8(relative);
  size_t start = 0;
  for (size_t slash; (slash = names.find(u'/', start)) != WString::npos; start = slash + 1) {
    path += u"\\" + names.substr(start, slash - start);
    CreateDirectoryW(Native(path), nullptr);
  }
  path += u"\\" + names.substr(start);
  CloseHandle(CreateFileW(Native(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (attributes != 0) SetFileAttributesW(Native(path), attributes);
  if (!Exists(path)) ADD_FAILURE() << "could not make " << relative;
  return path;
}

// Every entry is opened relative to its folder's handle, so neither marks
// nor full paths longer than MAX_PATH keep a file from going; a name only
// has to keep its folder's listing pattern under MAX_PATH.
TEST(RemoveConfiguredPathsWin32, HandleWalkClearsMarksAndTakesLongAndNonAsciiNames) {
  ScratchDir scratch;
  const std::string longName(200, 'n');
  MakeFile(scratch, "root/read-only.txt", FILE_ATTRIBUTE_READONLY);
  MakeFile(scratch, "root/hidden.txt", FILE_ATTRIBUTE_HIDDEN);
  MakeFile(scratch, "root/system.txt", FILE_ATTRIBUTE_SYSTEM);
  MakeFile(scratch, "root/sub/deeper/all.txt",
           FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  MakeFile(scratch, "root/" + longName + "/" + std::string(120, 'f') + ".txt",
           FILE_ATTRIBUTE_READONLY);
  MakeFile(scratch, "root/" + std::string(240, 'l') + ".txt", 0);
  MakeFile(scratch, "root/\xc3\x9c" "ber/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt",
           FILE_ATTRIBUTE_READONLY);
  MakeFile(scratch, "root/\xf0\x9f\x98\x80/x.txt", FILE_ATTRIBUTE_HIDDEN);
  fs::create_directories(scratch.path() / "root" / "empty");
  const WString beside = MakeFile(scratch, "beside.txt", FILE_ATTRIBUTE_READONLY);
  ResetProgramState();
  g_arrDeletePaths = {scratch.Wide("root")};

  RemoveConfiguredPaths(SystemFileSystem());

  EXPECT_EQ(g_arrCommands, CStringArray{scratch.Wide("root") + u" deleted successfully."});
  EXPECT_FALSE(fs::exists(scratch.path() / "root"));
  EXPECT_NE(GetFileAttributesW(Native(beside)) & FILE_ATTRIBUTE_READONLY, 0u)
      << "a file beside the configured folder lost its mark";
  ResetProgramState();
}

// The checks and the deletion use the full path that the system works out;
// the line shows the path as configured. A path ending in "." or ".." is
// refused whatever it names.
TEST(RemoveConfiguredPathsWin32, FullPathsAreWorkedOutAndDotsRefused) {
  struct Case {
    const char* configured;  // below the scratch folder
    const char16_t* suffix;
    bool folderLeft;
  };
  const Case cases[] = {
      {"d\\sub\\..", kFailed.c_str(), true},
      {"d\\.", kFailed.c_str(), true},
      {"d\\sub\\.\\", kFailed.c_str(), true},
      {"d\\sub\\..\\..\\d", u" deleted successfully.", false},
      {"x\\..\\d", u" deleted successfully.", false},
      {"d/", u" deleted successfully.", false},
      {"d//.//sub/..//..//d", u" deleted successfully.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    ScratchDir scratch;
    scratch.Write("d/sub/f.txt", "f");
    scratch.Write("d/g.txt", "g");
    ResetProgramState();
    const WString configured = scratch.Wide() + u"\\" + WidenAscii(c.configured);
    g_arrDeletePaths = {configured};

    RemoveConfiguredPaths(SystemFileSystem());

    EXPECT_EQ(g_arrCommands, CStringArray{configured + c.suffix});
    EXPECT_EQ(fs::exists(scratch.path() / "d" / "sub" / "f.txt"), c.folderLeft);
    ResetProgramState();
  }
}

}  // namespace
