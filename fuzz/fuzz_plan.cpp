// The planner, BuildUninstallPlan, on arbitrary enumeration output and an
// arbitrary configuration file, over fake seams.
//
// Input: the text that "pnputil /enum-drivers" prints, then a zero byte,
// then the bytes of uninstall_driver.ini. Without a zero byte there is no
// configuration file and the built-in names are used. (The runner leaves
// zero bytes out of captured output, so the enumeration never holds one.)
//
// Checks, on every input:
// - every queued command is "pnputil /delete-driver oem", one or more ASCII
//   digits, ".inf /uninstall /force": nothing else from the tool's output
//   reaches a command line;
// - the published name of every command stands in a record that holds no
//   other "oem", digits, ".inf" (in any case);
// - at most one command per name and record;
// - configured INF names: at most 1000, none empty, none longer than 199
//   code units, no capital A-Z; none at all without a configuration file;
// - paths: at most 1000, none empty, none longer than 1023 code units, and
//   none unless IsDelete is other than 0, no capital A-Z, and none that is
//   not refused holds a surrogate without its other half (a value that is
//   not all text shows U+FFFD and is refused);
// - the step timer is armed once, as timer 1 with 40 ms.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "plan/state.h"
#include "fuzz/check.h"
#include "plan/ini_reader.h"
#include "plan/plan.h"
#include "sys/filesystem.h"
#include "sys/platform.h"
#include "sys/process.h"
#include "sys/runner.h"

namespace {

const WString kExecutable = u"/fuzz/bin/Torvane_Uninstall";
const WString kConfigPath = u"/fuzz/bin/uninstall_driver.ini";

class EnumerationRunner final : public CommandRunner {
 public:
  AString output;
  bool Capture(WString commandLine, AString& captured) override {
    if (commandLine != u"pnputil /enum-drivers") return false;
    // As the real capture: every byte but zero bytes.
    for (const char c : output) {
      if (c != '\0') captured.push_back(c);
    }
    return true;
  }
  void Detached(const AString&) override { FUZZ_REQUIRE(!"the planner starts no detached command"); }
};

class FixedProcess final : public ProcessControl {
 public:
  WString ExecutablePath() override { return kExecutable; }
  void Pause(unsigned) override {}
  void Exit(int) override { FUZZ_REQUIRE(!"the planner never ends the process"); }
};

// Only the configuration file exists, when there is one.
class ConfigOnlyFileSystem final : public FileSystem {
 public:
  bool configExists = false;
  PathSyntax Syntax() const override { return PathSyntax::kPosix; }
  std::optional<WString> FullPath(const WString& path) override { return path; }
  // Names fold, as on Windows: configured paths come out lower-cased.
  bool IgnoresNameCase() const override { return true; }
  bool PathExists(const WString& path) override { return configExists && path == kConfigPath; }
  OpenStatus OpenTop(const WString&, std::unique_ptr<FileObject>&) override {
    return OpenStatus::kMissing;
  }
};

class MemoryConfig final : public IniFileSource {
 public:
  std::optional<std::string> bytes;
  unsigned long long version = 0;
  std::optional<std::string> Version(const WString& path) override {
    if (path != kConfigPath || !bytes) return std::nullopt;
    return std::to_string(version);
  }
  std::optional<std::string> Read(const WString& path) override {
    if (path != kConfigPath) return std::nullopt;
    return bytes;
  }
};

// Static, so that it outlives the planner's detached thread; each input
// waits for that thread's one call before the next begins.
class CountingWindow final : public UninstallWindow {
 public:
  void SetTimer(unsigned id, unsigned milliseconds) override {
    std::lock_guard<std::mutex> lock(mutex_);
    FUZZ_REQUIRE(id == kStepTimerId && milliseconds == kStepTimerMilliseconds);
    ++armed_;
    changed_.notify_all();
  }
  void KillTimer(unsigned) override { FUZZ_REQUIRE(!"the planner kills no timer"); }
  void AppendLog(const WString&) override { FUZZ_REQUIRE(!"the planner writes no log"); }
  void ShowMessage(const WString&) override { FUZZ_REQUIRE(!"the planner shows no message"); }

  void WaitForArmed(unsigned long long count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return armed_ >= count; });
    FUZZ_REQUIRE(armed_ == count);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned long long armed_ = 0;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsDeleteCommand(const WString& command) {
  static const WString kHead = u"pnputil /delete-driver oem";
  static const WString kTail = u".inf /uninstall /force";
  if (command.size() <= kHead.size() + kTail.size()) return false;
  if (command.compare(0, kHead.size(), kHead) != 0) return false;
  if (command.compare(command.size() - kTail.size(), kTail.size(), kTail) != 0) return false;
  for (size_t i = kHead.size(); i < command.size() - kTail.size(); ++i) {
    if (!IsDigit(command[i])) return false;
  }
  return true;
}

// How many times "oem", digits and ".inf" stand in `record`, A-Z folded.
size_t PublishedNameShapes(const WString& record) {
  const WString folded = LowerAscii(record);
  size_t count = 0;
  for (size_t at = folded.find(u"oem"); at != WString::npos; at = folded.find(u"oem", at + 1)) {
    size_t end = at + 3;
    while (end < folded.size() && IsDigit(folded[end])) ++end;
    if (end > at + 3 && folded.compare(end, 4, u".inf") == 0) ++count;
  }
  return count;
}

// The published name of `command` ("oem12.inf") stands in a record that
// holds no other name of its shape.
bool ComesFromRecordWithOneName(const WString& command) {
  static const size_t kHead = WString(u"pnputil /delete-driver ").size();
  const WString name = command.substr(kHead, command.find(u' ', kHead) - kHead);
  for (size_t i = 0; i < g_arrDriverRecords.size(); ++i) {
    const WString record = g_arrDriverRecords[i];
    if (record.find(name) != WString::npos && PublishedNameShapes(record) == 1) return true;
  }
  return false;
}

bool HasUnpairedSurrogate(const WString& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool nextLow = i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (high && !nextLow) return true;
    if (high) ++i;  // the pair
    else if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

bool HasCapital(const WString& text) {
  for (const char16_t c : text) {
    if (c >= u'A' && c <= u'Z') return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static EnumerationRunner runner;
  static FixedProcess process;
  static ConfigOnlyFileSystem fileSystem;
  static MemoryConfig config;
  static const std::unique_ptr<ProfileReader> profile =
      MakeIniProfileReader(config, SystemCodePage());
  static CountingWindow window;
  static unsigned long long plans = 0;

  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  runner.output = input.substr(0, zero);
  fileSystem.configExists = zero != std::string::npos;
  config.bytes = fileSystem.configExists ? std::optional<std::string>(input.substr(zero + 1))
                                         : std::nullopt;
  ++config.version;

  ResetProgramState();
  const Platform platform{runner, SystemCodePage(), fileSystem, *profile, process};
  BuildUninstallPlan(window, platform);
  window.WaitForArmed(++plans);

  const size_t names = fileSystem.configExists ? g_arrInfNames.size() : 5;
  FUZZ_REQUIRE(g_arrCommands.size() <= names * g_arrDriverRecords.size());
  for (const WString& command : g_arrCommands) {
    FUZZ_REQUIRE(IsDeleteCommand(command));
    FUZZ_REQUIRE(ComesFromRecordWithOneName(command));
  }

  if (!fileSystem.configExists) {
    FUZZ_REQUIRE(g_arrInfNames.empty() && g_nIsDelete == 0 && g_arrDeletePaths.empty());
  }
  FUZZ_REQUIRE(g_arrInfNames.size() <= 1000);
  for (const WString& name : g_arrInfNames) {
    FUZZ_REQUIRE(!name.empty() && name.size() <= 199 && !HasCapital(name));
  }
  FUZZ_REQUIRE(g_arrDeletePaths.size() <= 1000);
  FUZZ_REQUIRE(g_arrDeletePathRefused.size() == g_arrDeletePaths.size());
  FUZZ_REQUIRE(g_nIsDelete != 0 || g_arrDeletePaths.empty());
  for (size_t i = 0; i < g_arrDeletePaths.size(); ++i) {
    const WString& path = g_arrDeletePaths[i];
    FUZZ_REQUIRE(!path.empty() && path.size() <= 1023 && !HasCapital(path));
    FUZZ_REQUIRE(path.find(u'\0') == WString::npos);
    FUZZ_REQUIRE(IsRefusedDeletePath(i) || !HasUnpairedSurrogate(path));
  }
  return 0;
}
