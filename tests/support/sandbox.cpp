/*
 * Builds a per-test installation. The constructor copies the program into a folder below a fresh
 * ScratchDir, names a store file and a journal file in that folder to child processes through
 * environment variables, and starts the store empty. AddPackage and WriteConfig prepare a run.
 * Packages and Journal read back what the children left. The destructor clears both variables and
 * the search-path change.
 */
#include "tests/support/sandbox.h"

#include <fstream>
#include <sstream>

#include "tests/support/environment.h"

namespace fs = std::filesystem;

// dir_ is declared before programFolder_ and program_, so the scratch folder exists before the
// body installs into it.
Sandbox::Sandbox(const std::string& programFolder) : programFolder_(programFolder) {
  program_ = InstallProgramWithStandIns(dir_.path() / programFolder_);
  SetEnvironmentVariableForChildren("TORVANE_STANDIN_STORE", dir_.Wide("store.txt"));
  SetEnvironmentVariableForChildren("TORVANE_STANDIN_JOURNAL", dir_.Wide("journal.txt"));
  dir_.Write("store.txt", "");
}

Sandbox::~Sandbox() {
  UnsetEnvironmentVariableForChildren("TORVANE_STANDIN_STORE");
  UnsetEnvironmentVariableForChildren("TORVANE_STANDIN_JOURNAL");
  RemoveStandInsFromSearchPath();
}

void Sandbox::AddPackage(const std::string& published, const std::string& inf) {
  // Appends one row of seven tab-separated fields in which only the published and INF names vary,
  // so Packages returns rows in the order they were added.
  std::ofstream(dir_.path() / "store.txt", std::ios::app)
      << published << '\t' << inf << "\tVelquor\tNet\t{4d36e972-e325-11ce-bfc1-08002be10318}"
      << "\t03/14/2024 2.1.7.0\tMicrosoft Windows Hardware Compatibility Publisher\n";
}

void Sandbox::WriteConfig(const std::string& text) const {
  dir_.Write(programFolder_ + "/uninstall_driver.ini", text);
}

WString Sandbox::CommandLine(const std::string& arguments) const {
  fs::path p = program_;
  p.make_preferred();
  const std::u16string path = p.u16string();
  WString line = u"\"" + WString(path.begin(), path.end()) + u"\"";
  if (!arguments.empty()) line += u" " + WidenAscii(arguments.c_str());
  return line;
}

std::vector<std::string> Sandbox::Packages() const {
  std::vector<std::string> names;
  std::ifstream in(dir_.path() / "store.txt");
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find('\t')));
  }
  return names;
}

std::vector<JournalLine> Sandbox::Journal() const {
  std::vector<JournalLine> lines;
  std::ifstream in(dir_.path() / "journal.txt");
  for (std::string line; std::getline(in, line);) {
    // 2026-12-15T19:40:01.123Z net stop "..."
    int h = 0, m = 0, s = 0, ms = 0;
    // Needs a whole timestamp and its blank before the call text. Only the clock part after the
    // date is read: "…T01:02:03.004Z call" gives ((1*60+2)*60+3)*1000+4 = 3723004, and the call
    // text starts at offset 25. Shorter or unparsable lines are skipped.
    if (line.size() < 26 || std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) {
      continue;
    }
    lines.push_back({((h * 60LL + m) * 60 + s) * 1000 + ms, line.substr(25)});
  }
  return lines;
}
