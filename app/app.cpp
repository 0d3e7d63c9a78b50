#include "app/app.h"

#include "plan/state.h"
#include "app/switches.h"

bool CTorvane_UninstallApp::InitInstance() {
  m_shell.PreparePlatform();
  const SwitchCheck check = CheckSwitches(m_shell.Arguments());
  if (!check.accepted) {
    m_shell.Exit(kExitBadArgument);
    return false;
  }
  if (check.silent) g_bSilent = true;
  m_shell.RunUninstallWindow();
  return false;
}
