// Windows front end.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/dlg.h"
#include "sys/process.h"

namespace {

// LOAD_LIBRARY_SEARCH_SYSTEM32, which older SDK headers do not define.
constexpr DWORD kLoadLibrarySearchSystem32 = 0x00000800;

// DLLs that the program or a library loads later come from the system folder
// only, never from the executable's folder or the current folder. Windows 7
// without the update that brought this call lacks it; the program runs on
// there with the old search order.
void LoadDllsFromSystemFolderOnly() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set = reinterpret_cast<SetDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set != nullptr) set(kLoadLibrarySearchSystem32);
}

// Where the system offers it (Windows 11, Server 2022 and later builds with
// redirection trust), junctions that no administrator made are not followed
// by this process at all: defence in depth beside the removal's own rule for
// links above a configured path. Looked up at run time, as older systems
// lack it.
void RefuseJunctionsOfOrdinaryUsers() {
  constexpr int kRedirectionTrustPolicy = 16;  // ProcessRedirectionTrustPolicy
  constexpr DWORD kEnforceRedirectionTrust = 1;
  using SetPolicy = BOOL(WINAPI*)(int, PVOID, SIZE_T);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set = reinterpret_cast<SetPolicy>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessMitigationPolicy")));
  DWORD policy = kEnforceRedirectionTrust;
  if (set != nullptr) set(kRedirectionTrustPolicy, &policy, sizeof policy);
}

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
  WString ExecutablePath() override { return platform_.process.ExecutablePath(); }
  // A program without a console usually has no standard error; the line goes
  // wherever the parent pointed it, if anywhere.
  void Stop(const char* reason) override {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
      const std::string line = std::string("Torvane_Uninstall: ") + reason + "\n";
      DWORD written = 0;
      WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    EndProcess(1);
  }
  void RunUninstallWindow() override {
    CTorvane_UninstallDlg dlg(platform_);
    dlg.DoModal();
  }

 private:
  const Platform platform_ = SystemPlatform();
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  LoadDllsFromSystemFolderOnly();
  RefuseJunctionsOfOrdinaryUsers();
  Win32Shell shell;
  CTorvane_UninstallApp app(shell);
  app.InitInstance();
  return 0;
}
