// Stand-in for the service command "net": no service exists here.
//
//   net stop|start <service>   says the service name is invalid; exit 2
//   anything else              a short usage; exit 1
//
// Every call goes to the journal (journal.h).
#include <string>
#include <vector>

#include "tools/driver_store.h"
#include "tools/journal.h"
#include "tools/output.h"
#include "tools/standin_platform.h"

namespace {
constexpr int kServiceNameInvalid = 2;
constexpr int kUsageError = 1;
}  // namespace

int main(int argc, char** argv) {
  UseBinaryStandardStreams();
  const std::vector<std::string> args = ArgumentsUtf8(argc, argv);
  JournalCall("net", args);
  if (args.size() == 2 &&
      (EqualsIgnoringAsciiCase(args[0], "stop") || EqualsIgnoringAsciiCase(args[0], "start"))) {
    PrintOut("The service name is invalid.\r\n");
    return kServiceNameInvalid;
  }
  PrintOut("Usage (stand-in): net stop|start <service>\r\n");
  return kUsageError;
}
