#include "app/app.h"

#include "plan/config.h"
#include "plan/state.h"
#include "app/switches.h"

bool CTorvane_UninstallApp::InitInstance() {
  m_shell.PreparePlatform();
  const SwitchCheck check = CheckSwitches(m_shell.Arguments());
  if (!check.accepted) {
    m_shell.Exit(kExitBadArgument);
    return false;
  }
  // The configuration lives beside the executable, and only there: without
  // that folder the program cannot know what it was told to remove.
  if (!ConfigFilePath(m_shell.ExecutablePath())) {
    m_shell.Stop(kNoOwnFolder);
    return false;
  }
  if (check.silent) g_bSilent = true;
  m_shell.RunUninstallWindow();
  return false;
}
