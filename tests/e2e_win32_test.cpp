// Interactive runs of the Windows program under Wine: the window, its log,
// the completion message and closing, driven through window messages the
// way a user's clicks would arrive.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/probe.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::wstring kTitle = L"Torvane_Uninstall";

const std::wstring kDeleted =
    L"Microsoft PnP Utility\r\n\r\n"
    L"Ignoring /force when used with /uninstall to delete driver package.\r\n"
    L"Driver package uninstalled.\r\n"
    L"Driver package deleted successfully.\r\n";

std::wstring Entry(const std::wstring& published) {
  return L"\r\npnputil /delete-driver " + published + L" /uninstall /force\r\n" + kDeleted;
}

class Program {
 public:
  // Starts `commandLine`, in `workingFolder` when one is given.
  explicit Program(const WString& commandLine, const fs::path& workingFolder = fs::path()) {
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    const std::wstring folder = workingFolder.wstring();
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &si, &pi_) != FALSE;
  }
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi_.hProcess, 99);
    CloseHandle(pi_.hProcess);
    CloseHandle(pi_.hThread);
  }
  bool started() const { return started_; }
  DWORD id() const { return pi_.dwProcessId; }
  bool WaitForExit(DWORD milliseconds) {
    return WaitForSingleObject(pi_.hProcess, milliseconds) == WAIT_OBJECT_0;
  }
  DWORD ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION pi_ = {};
  bool started_ = false;
};

std::wstring TextOf(HWND hwnd) {
  const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::vector<wchar_t> buf(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
  return std::wstring(buf.data());
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// A visible dialog-class window of the process with the program's title;
// with `owner`, the one that window owns (the message box).
HWND FindDialog(DWORD processId, HWND owner) {
  struct Search {
    DWORD processId;
    HWND owner;
    HWND found;
  } search{processId, owner, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != s->processId || !IsWindowVisible(hwnd) || ClassOf(hwnd) != L"#32770" ||
            TextOf(hwnd) != kTitle || GetWindow(hwnd, GW_OWNER) != s->owner) {
          return TRUE;
        }
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND WaitForDialog(DWORD processId, HWND owner, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (HWND hwnd = FindDialog(processId, owner)) return hwnd;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

// Saves what the screen shows as a 24-bit BMP file.
void SaveScreenshot(const fs::path& file) {
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int height = GetSystemMetrics(SM_CYSCREEN);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  SelectObject(memory, old);

  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
  std::vector<char> pixels(stride * static_cast<DWORD>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
}

TEST(WindowRun, InteractiveRunShowsTheLogThenTheCompletionMessage) {
  Sandbox box;
  box.AddPackage("oem7.inf", "vqlink.inf");
  box.AddPackage("oem9.inf", "otherdevice.inf");
  box.AddPackage("oem3.inf", "vqserial.inf");
  // A configured folder with capitals: Windows ignores the case of names, so
  // the path is lower-cased and its status line shows it so.
  box.dir().Write("Data/Logs/a.txt", "x");
  const WString logs = box.dir().Wide("Data/Logs");
  std::string configured;
  std::wstring lowered;
  for (const char16_t c : logs) {  // ASCII scratch paths
    configured.push_back(static_cast<char>(c));
    lowered.push_back(static_cast<wchar_t>(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c));
  }
  box.WriteConfig(
      "[uninstall_driver_inf]\r\n1=vqserial.inf\r\n2=vqlink.inf\r\n"
      "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
      "[uninstall_delete_file_path]\r\n1=" + configured + "\r\n");
  Program program(box.CommandLine());
  ASSERT_TRUE(program.started());

  HWND dialog = WaitForDialog(program.id(), nullptr, 60);
  ASSERT_NE(dialog, nullptr) << "the window did not appear";
  HWND log = GetDlgItem(dialog, 1000);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(GetWindowLongW(log, GWL_STYLE) & ES_READONLY);

  // Centred in the work area of the primary monitor.
  RECT area;
  RECT window;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(dialog, &window);
  EXPECT_NEAR((window.left + window.right) / 2.0, (area.left + area.right) / 2.0, 1.0);
  EXPECT_NEAR((window.top + window.bottom) / 2.0, (area.top + area.bottom) / 2.0, 1.0);

  HWND box_ = WaitForDialog(program.id(), dialog, 60);
  ASSERT_NE(box_, nullptr) << "the completion message did not appear";
  EXPECT_EQ(TextOf(log), Entry(L"oem3.inf") + Entry(L"oem7.inf") + L"\r\n" + lowered +
                             L" deleted successfully.");
  EXPECT_FALSE(fs::exists(box.dir().path() / "Data" / "Logs"));
  EXPECT_EQ(TextOf(GetDlgItem(box_, 0xFFFF)),
            L"       Drivers have been uninstalled completely !\r\n\r\n"
            L"  Please restart the device to ensure it takes effect !");
  EXPECT_FALSE(IsWindowEnabled(dialog)) << "the message box is modal to the window";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let both windows paint
  SaveScreenshot(fs::path(TestFolder()).parent_path().parent_path() / "test-output" /
                 "uninstall-window.bmp");

  PostMessageW(box_, WM_COMMAND, IDOK, 0);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (IsWindow(box_) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(IsWindow(box_));
  EXPECT_TRUE(IsWindow(dialog)) << "the window stays open until the user closes it";
  EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem9.inf"});

  PostMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_TRUE(program.WaitForExit(30000));
}

TEST(WindowRun, ClosingBetweenStepsEndsTheRun) {
  Sandbox box;
  for (const char* published : {"oem1.inf", "oem2.inf", "oem3.inf"}) {
    box.AddPackage(published, "vqlink.inf");
  }
  Program program(box.CommandLine());
  ASSERT_TRUE(program.started());
  HWND dialog = WaitForDialog(program.id(), nullptr, 60);
  ASSERT_NE(dialog, nullptr);
  HWND log = GetDlgItem(dialog, 1000);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (TextOf(log).empty() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);  // as Escape or the close box
  ASSERT_TRUE(program.WaitForExit(30000));

  // The close is handled between two steps: at most the step that was under
  // way when it arrived has run, and no completion message came.
  const size_t left = box.Packages().size();
  EXPECT_GE(left, 1u);
  EXPECT_LE(left, 2u);
}

// A silent run with the stand-in tools in the system folder, and copies of a
// program that only notes that it ran planted beside the executable and in
// its working folder under the tools' names: every call comes from the
// system folder's tools, and no planted copy runs.
TEST(WholeRun, PlantedToolsBesideTheProgramAndInTheWorkingFolderNeverRun) {
  Sandbox box;
  box.AddPackage("oem3.inf", "vqserial.inf");
  box.AddPackage("oem7.inf", "vqlink.inf");
  const fs::path work = box.dir().path() / "work";
  fs::create_directories(work);
  const fs::path planted = fs::path(TestFolder()) / "planted_tool.exe";
  for (const char* name : {"pnputil.exe", "net.exe", "sc.exe"}) {
    fs::copy_file(planted, box.dir().path() / "app" / name);
    fs::copy_file(planted, work / name);
  }
  SetEnvironmentVariableForChildren("TORVANE_PLANTED_MARKER", box.dir().Wide("planted.txt"));
  Program program(box.CommandLine("-silent"), work);
  ASSERT_TRUE(program.started());
  const bool ended = program.WaitForExit(120000);
  UnsetEnvironmentVariableForChildren("TORVANE_PLANTED_MARKER");
  ASSERT_TRUE(ended);
  EXPECT_EQ(program.ExitCode(), 0u);

  EXPECT_FALSE(fs::exists(box.dir().path() / "planted.txt")) << "a planted copy ran";
  EXPECT_EQ(box.Packages(), std::vector<std::string>{});
  // Each call is one that the run makes; under Wine a start may fail now and
  // then, so a call may be missing, but none is made by anything else.
  const std::set<std::string> known = {
      "pnputil /enum-drivers",
      "pnputil /delete-driver oem3.inf /uninstall /force",
      "pnputil /delete-driver oem7.inf /uninstall /force",
      "net stop \"Velquor Link Update Service\"", "sc delete \"Velquor Link Update Service\"",
      "net stop \"Velquor Link Agent Service\"",  "sc delete \"Velquor Link Agent Service\"",
      "net stop \"Velquor Link Setup Service\"",  "sc delete \"Velquor Link Setup Service\"",
  };
  std::set<std::string> seen;
  for (const JournalLine& line : box.Journal()) {
    EXPECT_EQ(known.count(line.call), 1u) << line.call;
    seen.insert(line.call);
  }
  EXPECT_EQ(seen, known) << "every kind of call came from the system folder's tools";
}

}  // namespace
