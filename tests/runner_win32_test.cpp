// Where the Windows runner takes its programs from: the system folder only.
// Copies of a program planted beside the running executable or in the
// working folder, the places that a search for a bare name visits first,
// never run; neither does a program named by a path. What a child gets: the
// system folder as its working folder, and no handle but its own streams.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "sys/runner.h"
#include "sys/utf8.h"
#include "tests/support/environment.h"
#include "tests/support/probe.h"
#include "tests/support/scratch.h"
#include "tests/support/system_folder_win32.h"

namespace {

namespace fs = std::filesystem;

// A name that only this test gives a program.
const char* const kProbeName = "torvane_probe_tool";

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system folder holds test_child as the probe tool; planted copies that
// only note that they ran lie beside the test executable and in the working
// folder, which is a scratch folder for the time of the test.
class SystemFolderOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    const WString testFolder = TestFolder();
    const fs::path tests(std::wstring(testFolder.begin(), testFolder.end()));
    const std::wstring file = WidenFile(kProbeName);
    ASSERT_TRUE(InstallInSystemFolder(tests / "test_child.exe", file));
    besideTests_ = tests / file;
    fs::copy_file(tests / "planted_tool.exe", besideTests_, fs::copy_options::overwrite_existing);
    fs::copy_file(tests / "planted_tool.exe", work_.path() / file);
    // The planted copy of a path-named program: a real file that exists.
    fs::copy_file(tests / "planted_tool.exe", work_.path() / "planted_tool.exe");

    wchar_t cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, cwd);
    savedCwd_ = cwd;
    ASSERT_TRUE(SetCurrentDirectoryW(work_.path().c_str()));
    SetEnvironmentVariableForChildren("TORVANE_PLANTED_MARKER", work_.Wide("planted.txt"));
  }
  void TearDown() override {
    UnsetEnvironmentVariableForChildren("TORVANE_PLANTED_MARKER");
    SetCurrentDirectoryW(savedCwd_.c_str());
    std::error_code error;
    fs::remove(besideTests_, error);
  }

  static std::wstring WidenFile(const char* name) {
    const std::string file = std::string(name) + ".exe";
    return std::wstring(file.begin(), file.end());
  }
  std::string Planted() const { return ReadBytes(work_.path() / "planted.txt"); }

  ScratchDir work_;
  fs::path besideTests_;
  std::wstring savedCwd_;
};

TEST_F(SystemFolderOnly, CaptureRunsTheSystemFoldersCopy) {
  AString out;
  ASSERT_TRUE(RunCommandCapture(WidenAscii(kProbeName) + u" args x", out));
  EXPECT_EQ(out, "[x]\n");
  EXPECT_EQ(Planted(), "");
}

TEST_F(SystemFolderOnly, DetachedStartRunsTheSystemFoldersCopy) {
  // The system folder's copy sleeps and ends; a planted copy would leave a
  // note, which a short wait would show.
  RunCommandDetached(std::string(kProbeName) + " sleep 0");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Planted(), "");
}

// The control for the two waits below: a copy that is started does leave its
// note within the wait.
TEST_F(SystemFolderOnly, PlantedCopyLeavesANoteWhenItIsStarted) {
  const std::wstring planted = (work_.path() / WidenFile(kProbeName)).wstring();
  ASSERT_EQ(RunAndWait(u"\"" + WString(planted.begin(), planted.end()) + u"\" args x"), 0);
  EXPECT_EQ(Planted(), "planted args x\n");
}

// A first word with a folder, a drive or a path in it starts nothing, also
// when it names a program that exists.
TEST_F(SystemFolderOnly, ProgramNamedByAPathIsNotStarted) {
  const std::wstring full = (work_.path() / "planted_tool.exe").wstring();
  const std::string narrowFull = EncodeUtf8(WString(full.begin(), full.end()));
  const WString lines[] = {
      u"\"" + WString(full.begin(), full.end()) + u"\" args x",
      u".\\planted_tool.exe args x",
      u".\\planted_tool args x",
      u"..\\" + DecodeUtf8(work_.path().filename().string()) + u"\\planted_tool args x",
  };
  for (const WString& line : lines) {
    SCOPED_TRACE(EncodeUtf8(line));
    AString out = "unchanged";
    EXPECT_FALSE(RunCommandCapture(line, out));
    EXPECT_EQ(out, "unchanged");
    RunCommandDetached(EncodeUtf8(line));
  }
  RunCommandDetached("\"" + narrowFull + "\" sleep 0");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Planted(), "");
}

// The working folder is a scratch folder here; the child's is the system
// folder. A file that the program holds open through an inheritable handle
// stays out of the child; the same child started by a start that hands on
// every inheritable handle sees it, which shows that the check can see it.
TEST_F(SystemFolderOnly, ChildStartsInTheSystemFolderWithOnlyItsOwnHandles) {
  const fs::path marker = work_.Write("inherited-marker.txt", "x");
  SECURITY_ATTRIBUTES inheritable;
  inheritable.nLength = sizeof inheritable;
  inheritable.lpSecurityDescriptor = nullptr;
  inheritable.bInheritHandle = TRUE;
  const HANDLE held = CreateFileW(marker.c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string value = std::to_string(reinterpret_cast<uintptr_t>(held));
  const WString check = u" handle " + WidenAscii(value.c_str()) + u" inherited-marker.txt";

  std::string everything;
  const int status = RunAndCapture(BuiltProgram("test_child") + check, everything);
  AString handed;
  const bool started = RunCommandCapture(WidenAscii(kProbeName) + check, handed);
  CloseHandle(held);
  AString folder;
  ASSERT_TRUE(RunCommandCapture(WidenAscii(kProbeName) + u" cwd", folder));

  ASSERT_EQ(status, 0);
  EXPECT_EQ(everything, "open") << "a start that hands on every inheritable handle";
  ASSERT_TRUE(started);
  EXPECT_EQ(handed, "closed");
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(DecodeUtf8(folder), WString(system, system + length));
  EXPECT_EQ(Planted(), "");
}

}  // namespace
