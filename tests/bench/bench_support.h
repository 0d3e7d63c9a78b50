// What the benchmark programs share: their generated inputs, fakes for a
// planning run, and starting the reference commands. Linux only.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sys/window.h"
#include "plan/profile.h"
#include "sys/filesystem.h"
#include "sys/process.h"
#include "sys/runner.h"
#include "sys/strings.h"

// Packages in the generated enumeration, and every how many of them carries
// one of the built-in INF names.
constexpr int kEnumerationPackages = 10000;
constexpr int kMatchEvery = 40;
// Packages in the listing of the whole runs at stress scale; none of them
// carries a built-in name, so that such a run has one step.
constexpr int kStressPackages = 100000;

// Output of "pnputil /enum-drivers" for `packages` packages, in the shape
// the stand-in tool prints (title, seven labelled lines per package with
// values in column 21, CR LF, an empty line after each block). Every
// `matchEvery`-th package has one of the built-in INF names, taken in turn
// (none when it is 0).
std::string GenerateEnumeration(int packages, int matchEvery = kMatchEvery);

// `bytes` bytes of enumeration text repeated (no zero byte in it).
std::string GenerateBulkText(size_t bytes);

std::optional<std::string> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Starts `argv` (found on PATH) with standard input from `in` and standard
// output and error on `out` (-1: the null device for each) and returns its
// process id, or -1.
pid_t StartProgram(const std::vector<std::string>& argv, int in = -1, int out = -1);
// Waits for `pid`; its exit status, or -1.
int WaitProgram(pid_t pid);
// Both of the above.
int RunProgram(const std::vector<std::string>& argv);

// 1 000 folders of 100 small files below `root`.
constexpr int kTreeFolders = 1000;
constexpr int kTreeFilesPerFolder = 100;
void BuildTree(const std::string& root);

// Seams for a planning run that touches nothing: the runner answers every
// capture with `text`, or, when `path` is set, with what the real runner
// captures from "cat PATH"; there is no configuration file; the window only
// notes when its timer is armed.
class TextRunner final : public CommandRunner {
 public:
  std::string text;
  std::string path;  // ASCII
  bool Capture(WString commandLine, AString& output) override;
  void Detached(const AString&) override {}
};

class NothingThere final : public FileSystem {
 public:
  PathSyntax Syntax() const override { return PathSyntax::kPosix; }
  std::optional<WString> FullPath(const WString& path) override { return path; }
  bool IgnoresNameCase() const override { return false; }
  bool PathExists(const WString&) override { return false; }
  OpenStatus OpenTop(const WString&, std::unique_ptr<FileObject>&) override {
    return OpenStatus::kMissing;
  }
};

class EmptyProfile final : public ProfileReader {
 public:
  WString GetString(const WString&, const WString&, size_t, const WString&) override {
    return WString();
  }
  int32_t GetInt(const WString&, const WString&, int32_t value, const WString&) override {
    return value;
  }
  ProfileText GetUnicodeString(const WString&, const WString&, size_t, const WString&) override {
    return ProfileText();
  }
};

class QuietProcess final : public ProcessControl {
 public:
  WString ExecutablePath() override { return u"/nonexistent/torvane-bench/Torvane_Uninstall"; }
  void Pause(unsigned) override {}
  void Exit(int) override {}
};

class TimerWindow final : public UninstallWindow {
 public:
  void SetTimer(unsigned, unsigned) override;
  void KillTimer(unsigned) override {}
  void AppendLog(const WString&) override {}
  void ShowMessage(const WString&) override {}

  // Waits until the timer has been armed since the last call.
  void WaitForTimer();

 private:
  std::mutex mutex_;
  std::condition_variable armed_;
  bool set_ = false;
};
