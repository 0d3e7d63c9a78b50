#include <cstdlib>
#include <string>

#include "tests/support/probe.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {
std::string g_savedPath;
bool g_pathChanged = false;
}  // namespace

fs::path InstallProgramWithStandIns(const fs::path& folder) {
  const fs::path built = fs::path(TestFolder()) / "Torvane_Uninstall";
  fs::create_directories(folder);
  fs::copy_file(built, folder / "Torvane_Uninstall", fs::copy_options::overwrite_existing);
  // The stand-ins go first on PATH, so nothing else answers to their names.
  if (!g_pathChanged) {
    const char* path = std::getenv("PATH");
    g_savedPath = path ? path : "";
    g_pathChanged = true;
  }
  const std::string standins = (fs::path(TestFolder()) / "standin").string();
  setenv("PATH", (standins + ":" + g_savedPath).c_str(), 1);
  return folder / "Torvane_Uninstall";
}

void RemoveStandInsFromSearchPath() {
  if (g_pathChanged) setenv("PATH", g_savedPath.c_str(), 1);
}
