// Recording fakes for the seams that planning and the uninstall steps use.
// They write into one shared journal so that tests can check the order of
// operations across seams.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sys/window.h"
#include "sys/process.h"
#include "sys/runner.h"
#include "sys/utf8.h"

struct CallJournal {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
};

class FakeRunner final : public CommandRunner {
 public:
  explicit FakeRunner(CallJournal& journal) : journal_(journal) {}

  // What a captured command writes; a command without an entry cannot be
  // started.
  std::map<WString, AString> outputs;

  bool Capture(WString commandLine, AString& output) override {
    journal_.Add("capture " + EncodeUtf8(commandLine));
    const auto it = outputs.find(commandLine);
    if (it == outputs.end()) return false;
    output += it->second;
    return true;
  }
  void Detached(const AString& commandLine) override { journal_.Add("detached " + commandLine); }

 private:
  CallJournal& journal_;
};

class FakeProcess final : public ProcessControl {
 public:
  explicit FakeProcess(CallJournal& journal, WString executable = WString())
      : journal_(journal), executable_(std::move(executable)) {}
  WString ExecutablePath() override { return executable_; }
  void Pause(unsigned milliseconds) override {
    journal_.Add("pause " + std::to_string(milliseconds));
  }
  void Exit(int status) override { journal_.Add("exit " + std::to_string(status)); }

 private:
  CallJournal& journal_;
  WString executable_;
};

// A window whose timer may be armed from another thread.
class FakeWindow final : public UninstallWindow {
 public:
  explicit FakeWindow(CallJournal& journal) : journal_(journal) {}

  void SetTimer(unsigned id, unsigned milliseconds) override {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.Add("set-timer " + std::to_string(id) + " " + std::to_string(milliseconds));
    armed_ = true;
    timerThread = std::this_thread::get_id();
    changed_.notify_all();
  }
  void KillTimer(unsigned id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    journal_.Add("kill-timer " + std::to_string(id));
    armed_ = false;
  }
  void AppendLog(const WString& entry) override {
    journal_.Add("log");
    log += entry;
  }
  void ShowMessage(const WString& text) override {
    journal_.Add("message");
    messages.push_back(text);
  }

  // Waits until the timer has been armed (by any thread).
  bool WaitForTimer() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return armed_; });
  }
  bool armed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_;
  }

  WString log;
  std::vector<WString> messages;
  std::thread::id timerThread;  // the thread that last armed the timer

 private:
  CallJournal& journal_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false;
};
