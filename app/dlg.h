// The uninstall window: planning while it initialises, one uninstall step
// per tick of its timer, the log of every command, and the end of the run.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "sys/window.h"
#include "sys/platform.h"

class CTorvane_UninstallDlg final : public UninstallWindow {
 public:
  explicit CTorvane_UninstallDlg(const Platform& platform);
  ~CTorvane_UninstallDlg() override;
  CTorvane_UninstallDlg(const CTorvane_UninstallDlg&) = delete;
  CTorvane_UninstallDlg& operator=(const CTorvane_UninstallDlg&) = delete;

  // Creates the window and runs it until it is closed. Returns how it was
  // closed: 1 (OK), 2 (cancel, close box, Escape, a close request or the
  // session's end). A silent run is not closed by the user: it ends with the
  // process, or with the session.
  int DoModal();

  // UninstallWindow
  void SetTimer(unsigned id, unsigned milliseconds) override;
  void KillTimer(unsigned id) override;
  void AppendLog(const WString& entry) override;
  void ShowMessage(const WString& text) override;

  // Platform part of the window (the dialog on Windows, the console on Linux).
  struct Impl;

 private:
  friend struct Impl;

  // Hides the window, then builds the uninstall plan.
  bool OnInitDialog();
  // One uninstall step per tick of the step timer.
  void OnTimer(uintptr_t timerId);

  // Planning hands this window to a thread that arms the step timer. The
  // window is not let go before that thread is done with it, even when the
  // run is closed straight after planning.
  void NoteTimerArmed();
  void WaitForTimerArming();

  std::unique_ptr<Impl> m_impl;
  // The services that planning and the steps use: the platform's, except
  // where the window needs a say (on Windows, ending the process from a step
  // that runs beside the window's thread).
  const Platform m_platform;
  std::mutex m_armMutex;
  std::condition_variable m_armCondition;
  bool m_planned = false;
  bool m_timerArmed = false;
};

// Icons and hiding of the window while it initialises (a silent window is
// never shown: it is created hidden, sizeless and without a taskbar button).
void PrepareHiddenWindow(CTorvane_UninstallDlg::Impl& impl, bool silent);
