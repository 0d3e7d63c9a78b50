#include "app/dlg.h"

#include "app/state.h"
#include "plan/plan.h"
#include "run/sequencer.h"

bool CTorvane_UninstallDlg::OnInitDialog() {
  PrepareHiddenWindow(*m_impl, g_bSilent);
  BuildUninstallPlan(*this, m_platform);
  return true;
}

void CTorvane_UninstallDlg::OnTimer(uintptr_t timerId) {
  RunUninstallStep(timerId, *this, m_platform);
}
