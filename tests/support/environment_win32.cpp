#include <windows.h>

#include "tests/support/environment.h"

// Children started with CreateProcessW and no environment block of their own
// get the process environment that SetEnvironmentVariableW changes.
void SetEnvironmentVariableForChildren(const char* name, const WString& value) {
  const WString wideName = WidenAscii(name);
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wideName.c_str()),
                          reinterpret_cast<const wchar_t*>(value.c_str()));
}

void UnsetEnvironmentVariableForChildren(const char* name) {
  const WString wideName = WidenAscii(name);
  SetEnvironmentVariableW(reinterpret_cast<const wchar_t*>(wideName.c_str()), nullptr);
}

unsigned SystemAnsiCodePageNumber() { return GetACP(); }
