#include <stdexcept>

#include "tests/support/probe.h"
#include "tests/support/sandbox.h"
#include "tests/support/system_folder_win32.h"

namespace fs = std::filesystem;

// The program starts the tools from the system folder only: the stand-ins
// go there, and nothing but the program goes beside it.
fs::path InstallProgramWithStandIns(const fs::path& folder) {
  if (!InstallStandInsInSystemFolder()) {
    throw std::runtime_error("the stand-in tools could not be put into the system folder");
  }
  fs::create_directories(folder);
  fs::copy_file(fs::path(TestFolder()) / "Torvane_Uninstall.exe", folder / "Torvane_Uninstall.exe",
                fs::copy_options::overwrite_existing);
  return folder / "Torvane_Uninstall.exe";
}

void RemoveStandInsFromSearchPath() {}
