// Linux front end: a console program. The log goes to standard output.
#include <vector>

#include "app/app.h"
#include "app/console.h"
#include "app/dlg.h"
#include "sys/process.h"
#include "sys/utf8.h"

namespace {

class ConsoleShell final : public AppShell {
 public:
  ConsoleShell(int argc, char** argv) : argc_(argc), argv_(argv) {}
  void PreparePlatform() override {}
  std::vector<WString> Arguments() override {
    std::vector<WString> args;
    for (int i = 0; i < argc_; ++i) args.push_back(DecodeUtf8(argv_[i]));
    return args;
  }
  void Exit(int status) override { EndProcess(status); }
  void RunUninstallWindow() override {
    CTorvane_UninstallDlg dlg(platform_);
    dlg.DoModal();
  }

 private:
  int argc_;
  char** argv_;
  const Platform platform_ = SystemPlatform();
};

}  // namespace

int main(int argc, char** argv) {
  ConsoleShell shell(argc, argv);
  CTorvane_UninstallApp app(shell);
  app.InitInstance();
  // A run closed by a signal between two steps did not finish its work.
  const int signal = ConsoleCloseSignal();
  return signal != 0 ? 128 + signal : 0;
}
