/*
 * Cuts the executable's path after its last separator; with none, npos + 1 wraps to 0 and the
 * result is empty.
 */
#include "tests/support/probe.h"

#include "sys/process.h"

WString TestFolder() {
  WString path = ExecutablePath();
  return path.substr(0, path.rfind(PathSeparator()) + 1);
}
