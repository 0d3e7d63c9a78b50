// Stand-in for the driver-store tool, working on the store file named by
// TORVANE_STANDIN_STORE (format in driver_store.h):
//
//   pnputil /enum-drivers
//   pnputil /delete-driver <published name> [/uninstall] [/force]
//   pnputil /standin-add <published> <original> <provider> <class> <class GUID>
//           <version> <signer>
//
// With TORVANE_STANDIN_ENUM_OUTPUT naming a file, /enum-drivers prints that
// file's bytes as they stand instead (a listing captured elsewhere, in its
// own code page), so that whole runs can be fed the test fixtures.
//
// Switches may start with '/' or '-' and fold A-Z. Every call except
// /standin-add, which only seeds a store for tests and the demo, goes to the
// journal (journal.h). Exit codes: 0 done; 0xE000023C (60 on Linux, which
// keeps only the low 8 bits) for a name not in the store; 87 for a use the
// tool does not know; 1 when the store cannot be read or written.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/driver_store.h"
#include "tools/journal.h"
#include "tools/output.h"
#include "tools/pnputil_text.h"
#include "tools/standin_platform.h"
#include "tools/store_file.h"

namespace {

constexpr int kUsageError = 87;
constexpr int kStoreError = 1;

bool IsSwitch(const std::string& argument, const char* name) {
  return argument.size() > 1 && (argument[0] == '/' || argument[0] == '-') &&
         EqualsIgnoringAsciiCase(argument.substr(1), name);
}

int Usage() {
  PrintOut(TitleText() +
           "Usage (stand-in):\r\n"
           "  pnputil /enum-drivers\r\n"
           "  pnputil /delete-driver <oemN.inf> [/uninstall] [/force]\r\n"
           "  pnputil /standin-add <published> <original> <provider> <class> <class GUID> "
           "<version> <signer>\r\n");
  return kUsageError;
}

int StoreProblem(const std::string& message) {
  PrintError("pnputil (stand-in): " + message + "\r\n");
  return kStoreError;
}

bool OpenStore(std::string& path, DriverStore& store, std::string& error) {
  path = EnvironmentUtf8(kStoreVariable);
  if (path.empty()) {
    error = std::string(kStoreVariable) + " does not name a store file";
    return false;
  }
  return LoadStore(path, store, error);
}

int EnumerateDrivers() {
  const std::string listing = EnvironmentUtf8("TORVANE_STANDIN_ENUM_OUTPUT");
  if (!listing.empty()) {
    std::ifstream in(std::filesystem::u8path(listing), std::ios::binary);
    if (!in) return StoreProblem("cannot read " + listing);
    // Piece by piece: a listing of many megabytes is never held whole, so
    // the tool's own memory stays out of the caller's measurements.
    std::string piece(size_t{1} << 16, '\0');
    while (in.read(&piece[0], static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
      PrintOut(piece.substr(0, static_cast<size_t>(in.gcount())));
    }
    return 0;
  }
  std::string path, error;
  DriverStore store;
  if (!OpenStore(path, store, error)) return StoreProblem(error);
  PrintOut(InOutputCodePage(EnumerationText(store.Packages())));
  return 0;
}

int DeleteDriver(const std::string& publishedName, bool uninstall, bool force) {
  std::string path, error;
  DriverStore store;
  if (!OpenStore(path, store, error)) return StoreProblem(error);
  PrintOut(TitleText());
  if (!store.Remove(publishedName)) {
    PrintOut(NotInstalledText());
    return static_cast<int>(kNotAnInstalledOemInf);
  }
  if (!SaveStore(path, store, error)) return StoreProblem(error);
  PrintOut(DeletedText(uninstall, force));
  return 0;
}

// Arguments after "/delete-driver": the name, then each switch at most once.
int DeleteDriverCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  bool uninstall = false;
  bool force = false;
  for (size_t i = 2; i < args.size(); ++i) {
    bool* flag = IsSwitch(args[i], "uninstall") ? &uninstall
                 : IsSwitch(args[i], "force")   ? &force
                                                : nullptr;
    if (flag == nullptr || *flag) return Usage();
    *flag = true;
  }
  return DeleteDriver(args[1], uninstall, force);
}

int AddCommand(const std::vector<std::string>& args) {
  if (args.size() != 8) return Usage();
  std::string path, error;
  DriverStore store;
  if (!OpenStore(path, store, error)) return StoreProblem(error);
  const DriverPackage package{args[1], args[2], args[3], args[4], args[5], args[6], args[7]};
  if (!store.Add(package, error) || !SaveStore(path, store, error)) return StoreProblem(error);
  PrintOut("pnputil (stand-in): added " + package.publishedName + "\r\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStandardStreams();
  const std::vector<std::string> args = ArgumentsUtf8(argc, argv);
  if (!args.empty() && IsSwitch(args[0], "standin-add")) return AddCommand(args);

  JournalCall("pnputil", args);
  if (args.size() == 1 && IsSwitch(args[0], "enum-drivers")) return EnumerateDrivers();
  if (!args.empty() && IsSwitch(args[0], "delete-driver")) return DeleteDriverCommand(args);
  return Usage();
}
