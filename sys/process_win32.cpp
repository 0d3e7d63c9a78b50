/*
 * Windows process services: the module's full name, sleeping, and exit, with wchar_t text
 * reinterpreted as char16_t.
 */
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "sys/process.h"

WString ExecutablePath() {
  // Long paths may exceed MAX_PATH: grow the buffer until the name fits.
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return WString();
    // A count equal to the buffer size means the name was truncated.
    if (n < buf.size()) return WString(reinterpret_cast<const char16_t*>(buf.data()), n);
    // Doubling from 260 reaches 33280, past the 32768 units a path may span, so a name still
    // truncated there yields an empty result.
    if (buf.size() >= 32768) return WString();
    buf.resize(buf.size() * 2);
  }
}

char16_t PathSeparator() { return u'\\'; }

void PauseMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

void EndProcess(int status) { std::exit(status); }
