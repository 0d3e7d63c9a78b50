// The uninstall window on Windows: dialog template 102 with the log view,
// control 1000. An interactive run shows it modally over the plain Win32
// dialog manager; a silent run creates it hidden from a copy of the template
// and runs it by a message loop of its own, so that nothing ever shows or
// activates it and no key or close request ends it.
//
// The window's thread only plans and handles messages: each uninstall step
// runs on a thread of its own, one at a time, while the window keeps
// painting and answering. The step hands its log entries, its timer and its
// message box to the window's thread, and a close request that arrives during
// a step takes effect when that step is done.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/dlg.h"
#include "app/resource.h"
#include "plan/plan.h"
#include "plan/state.h"
#include "sys/process.h"

namespace {

const wchar_t* Wide(const WString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// The application title: the executable's file name without its folder and
// without its last extension.
WString ApplicationTitle() {
  WString name = ExecutablePath();
  name = name.substr(name.find_last_of(u"\\/") + 1);
  const size_t dot = name.rfind(u'.');
  return dot == WString::npos ? name : name.substr(0, dot);
}

// Centres a window in the work area of the primary monitor.
void CenterInWorkArea(HWND hwnd) {
  RECT area;
  RECT window;
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || !GetWindowRect(hwnd, &window)) {
    return;
  }
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  int x = area.left + ((area.right - area.left) - width) / 2;
  int y = area.top + ((area.bottom - area.top) - height) / 2;
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PaintMinimised(HWND hwnd, HICON icon) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(hwnd, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  if (icon != nullptr) DrawIcon(dc, x, y, icon);
  EndPaint(hwnd, &ps);
}

// Messages by which other threads hand work to the window's thread.
constexpr UINT kMsgSetTimer = WM_APP + 1;     // wParam: id, lParam: milliseconds
constexpr UINT kMsgKillTimer = WM_APP + 2;    // wParam: id
constexpr UINT kMsgAppendLog = WM_APP + 3;    // lParam: const WString*, sent
constexpr UINT kMsgShowMessage = WM_APP + 4;  // lParam: const WString*, sent
constexpr UINT kMsgStepDone = WM_APP + 5;     // posted by a step's thread as its last act

// The log view is redrawn and scrolled this long after the first of a burst
// of entries (a step's status lines come in hundreds at once), not once per
// entry: drawing a view of long lines costs far more than adding one.
constexpr UINT_PTR kLogRedrawTimerId = 2;
constexpr UINT kLogRedrawMilliseconds = 50;

// A copy of dialog template 102 for a silent run: not visible, no taskbar
// button, never activated, at 0,0 with no size. Empty when the template
// cannot be read.
std::vector<char> SilentTemplate() {
  const HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(IDD_TORVANE_UNINSTALL_DIALOG),
                              MAKEINTRESOURCEW(5));  // RT_DIALOG
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  // An extended template: version 1, signature 0xFFFF, help id, extended
  // style, style, control count, then x, y, cx, cy as 16-bit numbers.
  constexpr size_t kExStyle = 8, kStyle = 12, kPosition = 18, kHeaderEnd = 26;
  if (bytes == nullptr || size < kHeaderEnd) return {};
  std::vector<char> copy(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
  WORD version = 0, signature = 0;
  std::memcpy(&version, copy.data(), 2);
  std::memcpy(&signature, copy.data() + 2, 2);
  if (version != 1 || signature != 0xFFFF) return {};
  DWORD exStyle = 0, style = 0;
  std::memcpy(&exStyle, copy.data() + kExStyle, 4);
  std::memcpy(&style, copy.data() + kStyle, 4);
  exStyle = (exStyle & ~static_cast<DWORD>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  std::memcpy(copy.data() + kExStyle, &exStyle, 4);
  std::memcpy(copy.data() + kStyle, &style, 4);
  std::memset(copy.data() + kPosition, 0, 8);
  return copy;
}

// Ending the process from a step: the step's thread notes the status and
// returns, and the window's thread ends the process once the step is over, so
// that the runtime's exit never runs beside the window's thread.
class StepProcess final : public ProcessControl {
 public:
  explicit StepProcess(ProcessControl& system) : system_(system) {}
  WString ExecutablePath() override { return system_.ExecutablePath(); }
  void Pause(unsigned milliseconds) override { system_.Pause(milliseconds); }
  void Exit(int status) override {
    if (GetCurrentThreadId() == windowThread) {
      system_.Exit(status);
      return;
    }
    exitStatus_ = status;
    exitRequested_ = true;
  }
  // On the window's thread, once the step is over: ends the process when the
  // step asked for it.
  void ExitIfRequested() {
    if (exitRequested_) system_.Exit(exitStatus_);
  }

  DWORD windowThread = 0;

 private:
  ProcessControl& system_;
  std::atomic<bool> exitRequested_{false};
  int exitStatus_ = 0;
};

}  // namespace

struct CTorvane_UninstallDlg::Impl {
  explicit Impl(ProcessControl& system) : process(system) {}
  ~Impl() {
    if (step.joinable()) step.join();
  }

  HWND hwnd = nullptr;
  HWND m_editLog = nullptr;  // the log view, control 1000
  HICON m_hIcon = nullptr;
  HICON m_hSmallIcon = nullptr;  // the icon's own small image, for the caption and taskbar
  StepProcess process;

  // Kept on the window's thread only.
  bool silent = false;
  bool stepRunning = false;    // a step's thread is at work
  bool closeRequested = false; // the run ends when the step under way is done
  int closeResult = IDCANCEL;
  bool loopEnded = false;      // silent run: its message loop is to stop
  int loopResult = IDCANCEL;
  bool logRedrawPending = false;  // the log view waits for its redraw
  std::thread step;

  bool OnWindowThread() const { return GetCurrentThreadId() == process.windowThread; }

  // Binds the log view to its control in the template. The view holds the
  // whole log, however long: its text limit is lifted.
  void DoDataExchange() {
    m_editLog = GetDlgItem(hwnd, IDC_EDIT_LOG);
    SendMessageW(m_editLog, EM_SETLIMITTEXT, 0, 0);
  }

  // After a burst of entries: the log view shows the end of the log, from
  // the start of its last line (the caret goes there, so that the view
  // scrolls down to it and stays at the left edge however long that line
  // is), and is drawn again.
  void RedrawLog() {
    ::KillTimer(hwnd, kLogRedrawTimerId);
    logRedrawPending = false;
    SendMessageW(m_editLog, WM_SETREDRAW, TRUE, 0);
    const LRESULT lastLine = SendMessageW(m_editLog, EM_LINEINDEX, static_cast<WPARAM>(-1), 0);
    if (lastLine >= 0) {
      SendMessageW(m_editLog, EM_SETSEL, static_cast<WPARAM>(lastLine), lastLine);
    }
    SendMessageW(m_editLog, EM_SCROLLCARET, 0, 0);
    InvalidateRect(m_editLog, nullptr, TRUE);
  }

  // A minimised window shows its icon, centred; otherwise the dialog manager
  // paints.
  bool OnPaint() {
    if (!IsIconic(hwnd)) return false;
    PaintMinimised(hwnd, m_hIcon);
    return true;
  }

  // The cursor shown while the minimised window is dragged.
  HICON OnQueryDragIcon() const { return m_hIcon; }

  // Ends the run: the modal run of an interactive window, the message loop
  // of a silent one.
  void EndRun(int result) {
    if (silent) {
      loopEnded = true;
      loopResult = result;
    } else {
      EndDialog(hwnd, result);
    }
  }

  // A request to close the run (OK, cancel, the close box, Alt+F4, Escape, or
  // the session ending): at once between two steps, otherwise when the step
  // under way is done.
  void RequestClose(int result) {
    if (closeRequested) return;
    closeRequested = true;
    closeResult = result;
    if (!stepRunning) EndRun(result);
  }

  // A tick of the step timer starts a step on a thread of its own, unless
  // one is at work or the run is closing. The timer is killed first, so no
  // tick piles up while the step runs; the step arms it again.
  void OnTick(CTorvane_UninstallDlg& dlg, uintptr_t timerId) {
    if (timerId != kStepTimerId || stepRunning || closeRequested) return;
    ::KillTimer(hwnd, timerId);
    stepRunning = true;
    HWND window = hwnd;
    try {
      step = std::thread([&dlg, timerId, window] {
        dlg.OnTimer(timerId);
        PostMessageW(window, kMsgStepDone, 0, 0);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the step runs here, the window waiting for it.
      dlg.OnTimer(timerId);
      OnStepDone();
    }
  }

  // Handles the window's messages until the step under way, if any, is done
  // (its thread's last act posts kMsgStepDone).
  void WaitForStep() {
    MSG msg;
    while (stepRunning) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) break;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void OnStepDone() {
    if (step.joinable()) step.join();
    stepRunning = false;
    process.ExitIfRequested();
    if (closeRequested) EndRun(closeResult);
  }

  // The dialog object rides in the window's user data from WM_INITDIALOG on.
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dlg = reinterpret_cast<CTorvane_UninstallDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
      dlg = reinterpret_cast<CTorvane_UninstallDlg*>(lParam);
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      Impl& impl = *dlg->m_impl;
      impl.hwnd = hwnd;
      impl.DoDataExchange();
      const bool focusFirst = dlg->OnInitDialog();
      // A silent window takes no focus: focus could activate it.
      if (impl.silent) return FALSE;
      // A dialog that initialisation left hidden and unmoved is centred.
      CenterInWorkArea(hwnd);
      return focusFirst ? TRUE : FALSE;
    }
    if (dlg == nullptr) return FALSE;
    Impl& impl = *dlg->m_impl;
    switch (message) {
      case WM_TIMER:
        if (wParam == kLogRedrawTimerId) {
          impl.RedrawLog();
        } else {
          impl.OnTick(*dlg, wParam);
        }
        return TRUE;
      case kMsgStepDone:
        impl.OnStepDone();
        return TRUE;
      case kMsgSetTimer:
        ::SetTimer(hwnd, wParam, static_cast<UINT>(lParam), nullptr);
        return TRUE;
      case kMsgKillTimer:
        ::KillTimer(hwnd, wParam);
        return TRUE;
      case kMsgAppendLog:
        dlg->AppendLog(*reinterpret_cast<const WString*>(lParam));
        return TRUE;
      case kMsgShowMessage:
        dlg->ShowMessage(*reinterpret_cast<const WString*>(lParam));
        return TRUE;
      case WM_PAINT:
        return impl.OnPaint() ? TRUE : FALSE;
      case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(impl.OnQueryDragIcon());
      case WM_CLOSE:
        // A silent run cannot be closed; an interactive one takes it as
        // cancel below (the dialog manager turns WM_CLOSE into it).
        return impl.silent ? TRUE : FALSE;
      case WM_ENDSESSION:
        // Windows ends the session: the run ends as a close would end it.
        // Windows may end the process as soon as this message returns, so
        // the step under way is waited for here, its log entries taken as
        // they come.
        if (wParam) {
          impl.RequestClose(IDCANCEL);
          impl.WaitForStep();
        }
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
        return TRUE;
      case WM_COMMAND:
        // OK and cancel end an interactive run; the close box, Alt+F4 and
        // Escape arrive as cancel.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          if (!impl.silent) impl.RequestClose(LOWORD(wParam));
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  }

  // A silent run: the hidden window from the silent template, run by this
  // loop until the process ends or the session does. Keys are not looked at
  // as dialog keys, so none of them closes anything.
  int RunSilent(CTorvane_UninstallDlg& dlg) {
    const std::vector<char> dialogTemplate = SilentTemplate();
    if (dialogTemplate.empty()) return -1;
    HWND window = CreateDialogIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialogTemplate.data()),
        nullptr, &DialogProc, reinterpret_cast<LPARAM>(&dlg));
    if (window == nullptr) return -1;
    MSG msg;
    while (!loopEnded) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0 || got == -1) break;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    DestroyWindow(window);
    return loopResult;
  }
};

void PrepareHiddenWindow(CTorvane_UninstallDlg::Impl& impl, bool silent) {
  SendMessageW(impl.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(impl.m_hIcon));
  SendMessageW(impl.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(impl.m_hSmallIcon));
  // A silent window was created hidden and stays so; an interactive one is
  // shown by the dialog manager when initialisation is over.
  if (!silent) ShowWindow(impl.hwnd, SW_HIDE);
}

CTorvane_UninstallDlg::CTorvane_UninstallDlg(const Platform& platform)
    : m_impl(std::make_unique<Impl>(platform.process)),
      m_platform{platform.runner, platform.codePage, platform.fileSystem, platform.profile,
                 m_impl->process} {
  // Shared with the system: never destroyed by the program.
  m_impl->m_hIcon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                 GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
  m_impl->m_hSmallIcon = static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
}

CTorvane_UninstallDlg::~CTorvane_UninstallDlg() = default;

int CTorvane_UninstallDlg::DoModal() {
  m_impl->process.windowThread = GetCurrentThreadId();
  m_impl->silent = g_bSilent;
  int result;
  if (m_impl->silent) {
    result = m_impl->RunSilent(*this);
    // A silent run ends with status 0 only at the end of its work (from the
    // last step); one cut short by the end of the session is no success.
    if (m_impl->loopEnded) m_impl->process.Exit(kExitCutShort);
  } else {
    result = static_cast<int>(
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TORVANE_UNINSTALL_DIALOG),
                        nullptr, &Impl::DialogProc, reinterpret_cast<LPARAM>(this)));
  }
  WaitForTimerArming();
  m_impl->hwnd = nullptr;
  return result;
}

// The timer belongs to the window's thread: other threads (the planner's,
// a step's) hand the request over.
void CTorvane_UninstallDlg::SetTimer(unsigned id, unsigned milliseconds) {
  if (m_impl->OnWindowThread()) {
    ::SetTimer(m_impl->hwnd, id, milliseconds, nullptr);
  } else {
    PostMessageW(m_impl->hwnd, kMsgSetTimer, id, static_cast<LPARAM>(milliseconds));
  }
  NoteTimerArmed();
}

void CTorvane_UninstallDlg::KillTimer(unsigned id) {
  if (m_impl->OnWindowThread()) {
    ::KillTimer(m_impl->hwnd, id);
  } else {
    PostMessageW(m_impl->hwnd, kMsgKillTimer, id, 0);
  }
}

// Adds the entry at the end of the log view, which then shows the end of
// the log (see RedrawLog). A step's thread waits until the entry is in the
// view.
void CTorvane_UninstallDlg::AppendLog(const WString& entry) {
  if (!m_impl->OnWindowThread()) {
    SendMessageW(m_impl->hwnd, kMsgAppendLog, 0, reinterpret_cast<LPARAM>(&entry));
    return;
  }
  HWND edit = m_impl->m_editLog;
  if (!m_impl->logRedrawPending &&
      ::SetTimer(m_impl->hwnd, kLogRedrawTimerId, kLogRedrawMilliseconds, nullptr) != 0) {
    SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    m_impl->logRedrawPending = true;
  }
  const WPARAM end = static_cast<WPARAM>(GetWindowTextLengthW(edit));
  SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
  const std::wstring text(Wide(entry), entry.size());
  SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  // Without a timer the view is redrawn at once.
  if (!m_impl->logRedrawPending) m_impl->RedrawLog();
}

// Shown by the window's thread, modal to the window; a step's thread waits
// until the user has dismissed it.
void CTorvane_UninstallDlg::ShowMessage(const WString& text) {
  if (!m_impl->OnWindowThread()) {
    SendMessageW(m_impl->hwnd, kMsgShowMessage, 0, reinterpret_cast<LPARAM>(&text));
    return;
  }
  MessageBoxW(m_impl->hwnd, Wide(text), Wide(ApplicationTitle()), MB_OK);
}
