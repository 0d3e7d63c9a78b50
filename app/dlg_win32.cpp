// The uninstall window on Windows: dialog template 102 with the log view,
// control 1000, run modally over the plain Win32 dialog manager.
#include <windows.h>

#include <vector>

#include "app/dlg.h"
#include "app/resource.h"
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

}  // namespace

struct CTorvane_UninstallDlg::Impl {
  HWND hwnd = nullptr;
  HWND m_editLog = nullptr;  // the log view, control 1000
  HICON m_hIcon = nullptr;
  HICON m_hSmallIcon = nullptr;  // the icon's own small image, for the caption and taskbar

  // Binds the log view to its control in the template.
  void DoDataExchange() { m_editLog = GetDlgItem(hwnd, IDC_EDIT_LOG); }

  // A minimised window shows its icon, centred; otherwise the dialog manager
  // paints.
  bool OnPaint() {
    if (!IsIconic(hwnd)) return false;
    PaintMinimised(hwnd, m_hIcon);
    return true;
  }

  // The cursor shown while the minimised window is dragged.
  HICON OnQueryDragIcon() const { return m_hIcon; }

  // The dialog object rides in the window's user data from WM_INITDIALOG on.
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dlg = reinterpret_cast<CTorvane_UninstallDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (message == WM_INITDIALOG) {
      dlg = reinterpret_cast<CTorvane_UninstallDlg*>(lParam);
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      dlg->m_impl->hwnd = hwnd;
      dlg->m_impl->DoDataExchange();
      const bool focusFirst = dlg->OnInitDialog();
      // A dialog that initialisation left hidden and unmoved is centred; a
      // silent window has been given zero size at 0,0 and stays there.
      if (!g_bSilent) CenterInWorkArea(hwnd);
      return focusFirst ? TRUE : FALSE;
    }
    if (dlg == nullptr) return FALSE;
    switch (message) {
      case WM_TIMER:
        dlg->OnTimer(wParam);
        return FALSE;
      case WM_PAINT:
        return dlg->m_impl->OnPaint() ? TRUE : FALSE;
      case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(dlg->m_impl->OnQueryDragIcon());
      case WM_COMMAND:
        // OK and cancel end the modal run; the close box, Alt+F4 and Escape
        // arrive as cancel (the dialog manager turns WM_CLOSE into it).
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          EndDialog(hwnd, LOWORD(wParam));
          return TRUE;
        }
        return FALSE;
      default:
        return FALSE;
    }
  }
};

void PrepareHiddenWindow(CTorvane_UninstallDlg::Impl& impl, bool silent) {
  SendMessageW(impl.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(impl.m_hIcon));
  SendMessageW(impl.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(impl.m_hSmallIcon));
  if (silent) {
    MoveWindow(impl.hwnd, 0, 0, 0, 0, TRUE);
    ShowWindow(impl.hwnd, SW_HIDE);
    const LONG_PTR exStyle = GetWindowLongPtrW(impl.hwnd, GWL_EXSTYLE);
    SetWindowLongPtrW(impl.hwnd, GWL_EXSTYLE, (exStyle & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
  }
  ShowWindow(impl.hwnd, SW_HIDE);
}

CTorvane_UninstallDlg::CTorvane_UninstallDlg(const Platform& platform)
    : m_platform(platform), m_impl(std::make_unique<Impl>()) {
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
  const INT_PTR result =
      DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_TORVANE_UNINSTALL_DIALOG),
                      nullptr, &Impl::DialogProc, reinterpret_cast<LPARAM>(this));
  WaitForTimerArming();
  m_impl->hwnd = nullptr;
  return static_cast<int>(result);
}

void CTorvane_UninstallDlg::SetTimer(unsigned id, unsigned milliseconds) {
  ::SetTimer(m_impl->hwnd, id, milliseconds, nullptr);
  NoteTimerArmed();
}

void CTorvane_UninstallDlg::KillTimer(unsigned id) { ::KillTimer(m_impl->hwnd, id); }

// Adds the entry to the log view's text and shows the end of the log with its
// last line at the top of the view.
void CTorvane_UninstallDlg::AppendLog(const WString& entry) {
  HWND edit = m_impl->m_editLog;
  const int length = GetWindowTextLengthW(edit);
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(edit, buffer.data(), length + 1);
  std::wstring text(buffer.data());
  text.append(Wide(entry), entry.size());
  SetWindowTextW(edit, text.c_str());

  SCROLLINFO info = {};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  GetScrollInfo(edit, SB_VERT, &info);
  SetScrollPos(edit, SB_VERT, info.nMax, TRUE);
  const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
  SendMessageW(edit, EM_LINESCROLL, 0, lines);
}

void CTorvane_UninstallDlg::ShowMessage(const WString& text) {
  MessageBoxW(m_impl->hwnd, Wide(text), Wide(ApplicationTitle()), MB_OK);
}
