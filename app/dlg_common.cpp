#include "app/dlg.h"

#include <chrono>

#include "plan/state.h"
#include "plan/plan.h"
#include "run/sequencer.h"

bool CTorvane_UninstallDlg::OnInitDialog() {
  PrepareHiddenWindow(*m_impl, g_bSilent);
  m_planned = true;
  BuildUninstallPlan(*this, m_platform);
  return true;
}

void CTorvane_UninstallDlg::OnTimer(uintptr_t timerId) {
  RunUninstallStep(timerId, *this, m_platform);
}

void CTorvane_UninstallDlg::NoteTimerArmed() {
  // Notified under the lock: once the waiter sees the flag, this thread no
  // longer touches the window.
  std::lock_guard<std::mutex> lock(m_armMutex);
  m_timerArmed = true;
  m_armCondition.notify_all();
}

void CTorvane_UninstallDlg::WaitForTimerArming() {
  if (!m_planned) return;
  std::unique_lock<std::mutex> lock(m_armMutex);
  m_armCondition.wait_for(lock, std::chrono::seconds(10), [this] { return m_timerArmed; });
}
