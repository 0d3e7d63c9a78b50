// A sandboxed installation for whole runs of the real executable: a copy of
// the program in a scratch folder, a stand-in driver store and its journal,
// and optionally a configuration file beside the program.
#pragma once

#include <string>
#include <vector>

#include "tests/support/scratch.h"

struct JournalLine {
  long long millis;     // time of the call, milliseconds since midnight UTC
  std::string call;     // the tool and its arguments, e.g. "net stop \"...\""
};

class Sandbox {
 public:
  // The program goes into `programFolder` below the scratch folder (its name
  // is bytes on Linux, any bytes).
  explicit Sandbox(const std::string& programFolder = "app");
  ~Sandbox();

  // Adds a package to the stand-in driver store.
  void AddPackage(const std::string& published, const std::string& inf);
  // Writes uninstall_driver.ini beside the program.
  void WriteConfig(const std::string& text) const;

  // The program's command line with `arguments`.
  WString CommandLine(const std::string& arguments = std::string()) const;

  // Published names left in the store, in store order.
  std::vector<std::string> Packages() const;
  std::vector<JournalLine> Journal() const;

  const ScratchDir& dir() const { return dir_; }
  const std::filesystem::path& program() const { return program_; }

 private:
  ScratchDir dir_;
  std::string programFolder_;
  std::filesystem::path program_;
};

// Installs the program (and, where the platform looks beside the program,
// the stand-in tools) into `folder`; returns the program's path. Makes the
// stand-in tools the ones that children find.
std::filesystem::path InstallProgramWithStandIns(const std::filesystem::path& folder);
void RemoveStandInsFromSearchPath();
