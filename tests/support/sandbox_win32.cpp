#include "tests/support/probe.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

// The program finds the tools beside itself before anywhere else.
fs::path InstallProgramWithStandIns(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {"Torvane_Uninstall.exe", "pnputil.exe", "net.exe", "sc.exe"}) {
    fs::copy_file(fs::path(TestFolder()) / name, folder / name,
                  fs::copy_options::overwrite_existing);
  }
  return folder / "Torvane_Uninstall.exe";
}

void RemoveStandInsFromSearchPath() {}
