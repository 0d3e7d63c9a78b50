/*
 * Edits the process environment that spawned children inherit, storing wide values as UTF-8 text.
 */
#include <cstdlib>

#include "sys/utf8.h"
#include "tests/support/environment.h"

void SetEnvironmentVariableForChildren(const char* name, const WString& value) {
  // The final 1 overwrites any value already set.
  setenv(name, EncodeUtf8(value).c_str(), 1);
}

void UnsetEnvironmentVariableForChildren(const char* name) { unsetenv(name); }

unsigned SystemAnsiCodePageNumber() { return 65001; }
