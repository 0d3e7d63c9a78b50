// Windows front end.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <vector>

#include "app/app.h"
#include "app/dlg.h"
#include "sys/process.h"

namespace {

class Win32Shell final : public AppShell {
 public:
  void PreparePlatform() override {
    INITCOMMONCONTROLSEX icc;
    icc.dwSize = sizeof icc;
    icc.dwICC = 0xFF;  // the eight classic common-control classes
    InitCommonControlsEx(&icc);
  }
  std::vector<WString> Arguments() override {
    std::vector<WString> args;
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) return args;
    for (int i = 0; i < count; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    LocalFree(argv);
    return args;
  }
  void Exit(int status) override { EndProcess(status); }
  void RunUninstallWindow() override {
    CTorvane_UninstallDlg dlg(platform_);
    dlg.DoModal();
  }

 private:
  const Platform platform_ = SystemPlatform();
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Win32Shell shell;
  CTorvane_UninstallApp app(shell);
  app.InitInstance();
  return 0;
}
