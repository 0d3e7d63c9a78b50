#include "tests/support/system_folder_win32.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "tests/support/probe.h"

namespace fs = std::filesystem;

namespace {

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool InstallInSystemFolder(const fs::path& program, const std::wstring& fileName) {
  if (!RunningUnderWine()) return false;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // Zero means the call failed; MAX_PATH or more means the buffer was too small.
  if (length == 0 || length >= MAX_PATH) return false;
  const fs::path target = fs::path(std::wstring(folder, length)) / fileName;
  const std::string bytes = ReadBytes(program);
  if (bytes.empty()) return false;
  if (ReadBytes(target) == bytes) return true;
  // Other test processes of the same prefix may be starting the program at
  // this moment: the new copy is written aside and then renamed over it.
  const fs::path aside =
      target.wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
  std::error_code error;
  fs::copy_file(program, aside, fs::copy_options::overwrite_existing, error);
  if (error) return false;
  if (!MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    fs::remove(aside, error);
    // If the rename fails, the install still counts as done when the target ends up with the
    // expected bytes.
    return ReadBytes(target) == bytes;  // another process was quicker
  }
  return true;
}

bool InstallStandInsInSystemFolder() {
  const fs::path standins = fs::path(TestFolder()) / "standin";
  bool all = true;
  for (const wchar_t* name : {L"pnputil.exe", L"net.exe", L"sc.exe"}) {
    // The install call comes before && all, so every tool is tried even after an earlier one
    // fails.
    all = InstallInSystemFolder(standins / name, name) && all;
  }
  return all;
}
