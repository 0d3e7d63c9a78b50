// What the planner and the sequencer need of the uninstall window.
#pragma once

#include "sys/strings.h"

class UninstallWindow {
 public:
  virtual ~UninstallWindow() = default;

  // Arms timer `id`; its ticks are handled on the window's thread. May be
  // called from any thread.
  virtual void SetTimer(unsigned id, unsigned milliseconds) = 0;
  virtual void KillTimer(unsigned id) = 0;

  // Adds `entry` at the end of the log and shows the end of the log; returns
  // once the entry is in the log. May be called from the thread that runs an
  // uninstall step, which need not be the window's.
  virtual void AppendLog(const WString& entry) = 0;

  // Modal message box with one OK button, owned by the window, titled with
  // the application title; returns when the user dismisses it. May be called
  // from the thread that runs an uninstall step.
  virtual void ShowMessage(const WString& text) = 0;
};
