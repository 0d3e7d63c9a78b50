#include "run/sequencer.h"

#include "plan/state.h"
#include "plan/plan.h"
#include "run/removal.h"
#include "sys/codepage.h"
#include "sys/process.h"
#include "sys/runner.h"

const char* const kServiceCommands[6] = {
    "net stop \"Velquor Link Update Service\"", "sc delete \"Velquor Link Update Service\"",
    "net stop \"Velquor Link Agent Service\"",  "sc delete \"Velquor Link Agent Service\"",
    "net stop \"Velquor Link Setup Service\"",  "sc delete \"Velquor Link Setup Service\"",
};

const char16_t kCompletionMessage[] =
    u"       Drivers have been uninstalled completely !\r\n\r\n"
    u"  Please restart the device to ensure it takes effect !";

namespace {

// Runs the command at the front of the queue, removes it and logs it with
// its output, whether or not it could be started.
void RunNextCommand(UninstallWindow& window, const Platform& platform) {
  AString output;
  const WString commandLine = g_arrCommands.front();
  platform.runner.Capture(commandLine, output);
  g_arrCommands.erase(g_arrCommands.begin());
  window.AppendLog(u"\r\n" + commandLine + u"\r\n" + platform.codePage.ConsoleOutputToWide(output));
}

// Removes the configured paths when asked to and shows one status entry
// per path.
void RemovePathsIfConfigured(UninstallWindow& window, const Platform& platform) {
  if (g_nIsDelete != 1 || g_arrDeletePaths.empty()) return;
  RemoveConfiguredPaths(platform.fileSystem);
  for (const WString& status : g_arrCommands) window.AppendLog(u"\r\n" + status);
}

}  // namespace

void RunUninstallStep(uintptr_t timerId, UninstallWindow& window, const Platform& platform) {
  if (timerId != kStepTimerId) return;
  window.KillTimer(kStepTimerId);

  for (const char* command : kServiceCommands) {
    platform.runner.Detached(command);
    platform.process.Pause(kServicePauseMilliseconds);
  }

  if (!g_arrCommands.empty()) {
    RunNextCommand(window, platform);
    window.SetTimer(kStepTimerId, kStepTimerMilliseconds);
    return;
  }

  RemovePathsIfConfigured(window, platform);
  if (g_bSilent) {
    platform.process.Exit(0);
    return;
  }
  window.ShowMessage(kCompletionMessage);
}
