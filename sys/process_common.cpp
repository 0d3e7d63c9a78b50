/*
 * Wraps the free process functions behind the ProcessControl seam, handing every caller one shared
 * function-local static instance.
 */
#include "sys/process.h"

namespace {
class SystemProcess final : public ProcessControl {
 public:
  WString ExecutablePath() override { return ::ExecutablePath(); }
  void Pause(unsigned milliseconds) override { PauseMilliseconds(milliseconds); }
  void Exit(int status) override { EndProcess(status); }
};
}  // namespace

ProcessControl& SystemProcessControl() {
  static SystemProcess process;
  return process;
}
