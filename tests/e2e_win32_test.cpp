// Interactive runs of the Windows program under Wine: the window, its log,
// the completion message and closing, driven through window messages the
// way a user's clicks would arrive.
#include <windows.h>

#include <algorithm>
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

// Any dialog-class window of the process, shown or not.
HWND FindAnyDialog(DWORD processId) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{processId, nullptr};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (pid != s->processId || ClassOf(hwnd) != L"#32770") return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool DeleteStarted(const Sandbox& box, const std::string& published) {
  for (const JournalLine& line : box.Journal()) {
    if (line.call.rfind("pnputil /delete-driver " + published, 0) == 0) return true;
  }
  return false;
}

bool StepsStarted(const Sandbox& box) {
  for (const JournalLine& line : box.Journal()) {
    if (line.call.rfind("net stop ", 0) == 0) return true;
  }
  return false;
}

size_t DeleteCount(const Sandbox& box) {
  size_t count = 0;
  for (const JournalLine& line : box.Journal()) {
    count += line.call.rfind("pnputil /delete-driver ", 0) == 0;
  }
  return count;
}

// How long the window's thread takes to answer WM_NULL, asked again and
// again by this process. An answer that takes longer than 2 s counts as none:
// Windows calls a window that has not taken its messages for 5 s not
// responding, and the window is to answer well within that on a busy machine.
class ResponseProbe {
 public:
  // True while the window exists; false once it is gone.
  bool Ask(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    const auto start = Clock::now();
    DWORD_PTR result = 0;
    const LRESULT answered =
        SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, kLimitMs, &result);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (answered != 0) {
      answers_.push_back(ms);
    } else if (IsWindow(hwnd)) {
      ++unanswered_;
    }
    return true;
  }
  size_t answered() const { return answers_.size(); }
  int unanswered() const { return unanswered_; }
  // "n answers: median, 95th percentile, largest" in milliseconds.
  std::string Summary() const {
    std::vector<double> sorted = answers_;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.empty()) return "no answers";
    char text[160];
    std::snprintf(text, sizeof text, "%zu answers to WM_NULL: median %.1f ms, 95%% %.1f ms, largest %.1f ms",
                  sorted.size(), sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100],
                  sorted.back());
    return text;
  }

 private:
  static constexpr UINT kLimitMs = 2000;
  std::vector<double> answers_;
  int unanswered_ = 0;
};

// A stand-in pnputil whose deletes take `milliseconds`, for the test's life.
class SlowDeletes {
 public:
  explicit SlowDeletes(int milliseconds) {
    SetEnvironmentVariableForChildren("TORVANE_STANDIN_DELETE_DELAY_MS",
                                      WidenAscii(std::to_string(milliseconds).c_str()));
  }
  ~SlowDeletes() { UnsetEnvironmentVariableForChildren("TORVANE_STANDIN_DELETE_DELAY_MS"); }
};

// What a user's keyboard or another program sends to end a window, posted
// as Windows would deliver it.
struct Input {
  const char* name;
  std::vector<MSG> messages;  // hwnd left empty: posted to the target given
};

LPARAM KeyData(UINT scanCode, bool up, bool alt) {
  return static_cast<LPARAM>(1u | (scanCode << 16) | (alt ? 1u << 29 : 0u) |
                             (up ? (1u << 30) | (1u << 31) : 0u));
}

MSG Message(UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return msg;
}

const Input kEscape{"Escape", {Message(WM_KEYDOWN, VK_ESCAPE, KeyData(0x01, false, false)),
                               Message(WM_KEYUP, VK_ESCAPE, KeyData(0x01, true, false))}};
const Input kReturn{"Return", {Message(WM_KEYDOWN, VK_RETURN, KeyData(0x1C, false, false)),
                               Message(WM_KEYUP, VK_RETURN, KeyData(0x1C, true, false))}};
const Input kAltF4{"Alt+F4", {Message(WM_SYSKEYDOWN, VK_F4, KeyData(0x3E, false, true)),
                              Message(WM_SYSKEYUP, VK_F4, KeyData(0x3E, true, true))}};
const Input kClose{"WM_CLOSE", {Message(WM_CLOSE, 0, 0)}};
const Input kCloseCommand{"SC_CLOSE", {Message(WM_SYSCOMMAND, SC_CLOSE, 0)}};
const Input kCancel{"IDCANCEL", {Message(WM_COMMAND, IDCANCEL, 0)}};
const Input kOk{"IDOK", {Message(WM_COMMAND, IDOK, 0)}};

void Post(HWND target, const Input& input) {
  for (const MSG& msg : input.messages) PostMessageW(target, msg.message, msg.wParam, msg.lParam);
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
  // Then 40 paths of 1 000 characters that do not exist: their status lines
  // make the log longer than an edit control holds unless told otherwise
  // (about 32 000 characters), and every one of them is to stay in it.
  std::string missingKeys;
  std::wstring missingLines;
  for (int i = 0; i < 40; ++i) {
    std::wstring path = lowered + L"\\missing" + std::to_wstring(i) + L"\\";
    path.append(1000 - path.size(), L'x');
    missingKeys += std::to_string(i + 2) + "=" + std::string(path.begin(), path.end()) + "\r\n";
    missingLines += L"\r\n" + path + L" does not exist.";
  }
  box.WriteConfig(
      "[uninstall_driver_inf]\r\n1=vqserial.inf\r\n2=vqlink.inf\r\n"
      "[after_uninstall_delete_file]\r\nIsDelete=1\r\n"
      "[uninstall_delete_file_path]\r\n1=" + configured + "\r\n" + missingKeys);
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
  const std::wstring text = TextOf(log);
  EXPECT_GT(text.size(), 40000u);
  EXPECT_EQ(text, Entry(L"oem3.inf") + Entry(L"oem7.inf") + L"\r\n" + lowered +
                      L" deleted successfully." + missingLines);
  EXPECT_EQ(TextOf(GetDlgItem(box_, 0xFFFF)),
            L"       Drivers have been uninstalled completely !\r\n\r\n"
            L"  Please restart the device to ensure it takes effect !");
  EXPECT_FALSE(IsWindowEnabled(dialog)) << "the message box is modal to the window";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let both windows paint
  // The view shows the end of the log: the start of its last line lies in
  // the view.
  const LRESULT lastLine = SendMessageW(log, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT lastLineStart = SendMessageW(log, EM_LINEINDEX, lastLine, 0);
  const LRESULT where = SendMessageW(log, EM_POSFROMCHAR, lastLineStart, 0);
  RECT client;
  GetClientRect(log, &client);
  EXPECT_GE(static_cast<short>(LOWORD(where)), client.left);
  EXPECT_LT(static_cast<short>(LOWORD(where)), client.right);
  EXPECT_GE(static_cast<short>(HIWORD(where)), client.top);
  EXPECT_LT(static_cast<short>(HIWORD(where)), client.bottom);
  EXPECT_TRUE(GetWindowLongW(log, GWL_STYLE) & ES_READONLY);
  EXPECT_TRUE(IsWindowVisible(log)) << "the log view is drawn again after its entries";
  EXPECT_FALSE(fs::exists(box.dir().path() / "Data" / "Logs"));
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

// A silent run is never shown nor made the foreground window, and nothing
// that a user's keys or another program send to its window ends it: with
// every key and close request posted to the window and to its log view, at
// the start and again during a step, it deletes every package and ends with
// status 0.
TEST(WindowRun, SilentRunStaysHiddenAndNoKeyOrCloseRequestEndsIt) {
  Sandbox box;
  for (const char* published : {"oem1.inf", "oem2.inf", "oem3.inf"}) {
    box.AddPackage(published, "vqlink.inf");
  }
  SlowDeletes slow(1000);
  Program program(box.CommandLine("-silent"));
  ASSERT_TRUE(program.started());

  HWND dialog = nullptr;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (dialog == nullptr && Clock::now() < deadline && !program.WaitForExit(20)) {
    dialog = FindAnyDialog(program.id());
  }
  ASSERT_NE(dialog, nullptr) << "the silent run's window was not found";
  const LONG_PTR exStyle = GetWindowLongPtrW(dialog, GWL_EXSTYLE);
  EXPECT_FALSE(exStyle & WS_EX_APPWINDOW) << "a taskbar button";
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << "a taskbar button";

  const std::vector<const Input*> inputs = {&kEscape, &kReturn, &kAltF4, &kClose,
                                            &kCloseCommand, &kCancel, &kOk};
  auto postAll = [&] {
    for (const Input* input : inputs) {
      Post(dialog, *input);
      Post(GetDlgItem(dialog, 1000), *input);
    }
  };
  postAll();
  bool postedDuringStep = false;
  int shown = 0;
  int foreground = 0;
  ResponseProbe probe;
  while (!program.WaitForExit(50) && Clock::now() < deadline + std::chrono::seconds(60)) {
    if (IsWindow(dialog) && IsWindowVisible(dialog)) ++shown;
    DWORD foregroundPid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &foregroundPid);
    if (foregroundPid == program.id()) ++foreground;
    if (!postedDuringStep && DeleteStarted(box, "oem1.inf")) {
      postAll();
      postedDuringStep = true;
    }
    // Planning, on the window's thread before the steps, is not asked.
    if (StepsStarted(box)) probe.Ask(dialog);
  }
  ASSERT_TRUE(program.WaitForExit(0)) << "the silent run did not end";
  std::printf("silent run: %s\n", probe.Summary().c_str());
  EXPECT_TRUE(postedDuringStep);
  EXPECT_EQ(shown, 0) << "times the window was seen visible";
  EXPECT_EQ(foreground, 0) << "times the program's window was seen in the foreground";
  EXPECT_EQ(program.ExitCode(), 0u);
  EXPECT_EQ(box.Packages(), std::vector<std::string>{}) << "the run was ended early";
  EXPECT_EQ(probe.unanswered(), 0) << probe.Summary();
}

// Windows ending the session ends a silent run as closing ends an
// interactive one: the step under way (its delete is slow) finishes before
// WM_ENDSESSION returns (Windows may end the process right after it), no step
// after it runs, and the run does not report success.
TEST(WindowRun, SessionEndEndsASilentRunAfterTheStepUnderWay) {
  Sandbox box;
  for (const char* published : {"oem1.inf", "oem2.inf", "oem3.inf"}) {
    box.AddPackage(published, "vqlink.inf");
  }
  SlowDeletes slow(1500);
  Program program(box.CommandLine("-silent"));
  ASSERT_TRUE(program.started());
  HWND dialog = nullptr;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < deadline && !program.WaitForExit(20)) {
    if (DeleteStarted(box, "oem1.inf")) {
      dialog = FindAnyDialog(program.id());
      break;
    }
  }
  ASSERT_NE(dialog, nullptr) << "the first delete did not start";
  DWORD_PTR mayEnd = 0;
  ASSERT_NE(SendMessageTimeoutW(dialog, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 5000, &mayEnd), 0);
  EXPECT_NE(mayEnd, 0u) << "the run refused the session's end";
  DWORD_PTR ignored = 0;
  ASSERT_NE(SendMessageTimeoutW(dialog, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 60000, &ignored), 0);
  EXPECT_EQ(box.Packages(), (std::vector<std::string>{"oem2.inf", "oem3.inf"}))
      << "WM_ENDSESSION returned before the step under way was done";
  ASSERT_TRUE(program.WaitForExit(30000));
  EXPECT_EQ(box.Packages(), (std::vector<std::string>{"oem2.inf", "oem3.inf"}));
  EXPECT_EQ(DeleteCount(box), 1u);
  EXPECT_EQ(program.ExitCode(), 1u);
}

// An interactive window goes on taking its messages while a step pauses
// and while its delete runs (slowly here), and a close request that arrives
// during the delete, in any of the ways a user closes a window, lets that
// step finish and ends the run after it.
TEST(WindowRun, WindowAnswersDuringAStepAndAClosingLetsTheStepFinish) {
  for (const Input* closer : {&kEscape, &kAltF4, &kClose}) {
    SCOPED_TRACE(closer->name);
    Sandbox box;
    box.AddPackage("oem1.inf", "vqlink.inf");
    box.AddPackage("oem2.inf", "vqlink.inf");
    SlowDeletes slow(3000);
    Program program(box.CommandLine());
    ASSERT_TRUE(program.started());
    HWND dialog = WaitForDialog(program.id(), nullptr, 60);
    ASSERT_NE(dialog, nullptr) << "the window did not appear";
    // Escape is pressed where the keyboard is: in the log view.
    HWND target = closer == &kEscape ? GetDlgItem(dialog, 1000) : dialog;

    ResponseProbe probe;
    bool closed = false;
    const auto deadline = Clock::now() + std::chrono::seconds(90);
    while (probe.Ask(dialog) && Clock::now() < deadline) {
      if (!closed && DeleteStarted(box, "oem1.inf")) {
        Post(target, *closer);
        closed = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(closed) << "the first delete did not start";
    ASSERT_TRUE(program.WaitForExit(30000)) << "the run did not end";
    std::printf("%s: %s\n", closer->name, probe.Summary().c_str());
    EXPECT_EQ(probe.unanswered(), 0) << probe.Summary();
    EXPECT_GE(probe.answered(), 20u) << probe.Summary();
    EXPECT_EQ(box.Packages(), std::vector<std::string>{"oem2.inf"});
    EXPECT_EQ(DeleteCount(box), 1u);
  }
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
