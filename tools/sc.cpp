// Stand-in for the service command "sc": no service exists here.
//
//   sc stop|start|delete|query <service>   says the service does not exist;
//                                          exit 1060 (36 on Linux, which
//                                          keeps only the low 8 bits)
//   anything else                          a short usage; exit 1
//
// Every call goes to the journal (journal.h).
#include <string>
#include <vector>

#include "tools/driver_store.h"
#include "tools/journal.h"
#include "tools/output.h"
#include "tools/standin_platform.h"

namespace {

constexpr int kServiceDoesNotExist = 1060;
constexpr int kUsageError = 1;

bool IsServiceVerb(const std::string& word) {
  for (const char* verb : {"stop", "start", "delete", "query"}) {
    if (EqualsIgnoringAsciiCase(word, verb)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStandardStreams();
  const std::vector<std::string> args = ArgumentsUtf8(argc, argv);
  JournalCall("sc", args);
  if (args.size() == 2 && IsServiceVerb(args[0])) {
    PrintOut(
        "[SC] OpenService FAILED 1060:\r\n"
        "The specified service does not exist as an installed service.\r\n");
    return kServiceDoesNotExist;
  }
  PrintOut("Usage (stand-in): sc stop|start|delete|query <service>\r\n");
  return kUsageError;
}
