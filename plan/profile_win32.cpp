// The profile reader on Windows: the system's own private-profile functions.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "plan/profile.h"

namespace {

const wchar_t* Raw(const WString& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

class Win32ProfileReader final : public ProfileReader {
 public:
  WString GetString(const WString& section, const WString& key, size_t bufferSize,
                    const WString& path) override {
    const DWORD size = static_cast<DWORD>(std::min<size_t>(bufferSize, MAXDWORD));
    if (size == 0) return WString();
    std::vector<wchar_t> buffer(size, L'\0');
    GetPrivateProfileStringW(Raw(section), Raw(key), L"", buffer.data(), size, Raw(path));
    // The text up to its terminator, whatever count the call reported.
    const auto end = std::find(buffer.begin(), buffer.end(), L'\0');
    return WString(buffer.begin(), end);
  }

  int32_t GetInt(const WString& section, const WString& key, int32_t defaultValue,
                 const WString& path) override {
    // The call hands the signed result back in an unsigned type.
    return static_cast<int32_t>(
        GetPrivateProfileIntW(Raw(section), Raw(key), defaultValue, Raw(path)));
  }
};

}  // namespace

ProfileReader& SystemProfileReader() {
  static Win32ProfileReader reader;
  return reader;
}
