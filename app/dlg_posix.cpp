// The uninstall window on Linux: the console. Log entries go to standard
// output as they are appended (none in silent mode); the step timer is kept
// by a small event loop on the main thread; SIGINT and SIGTERM close the
// window between two steps.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "app/console.h"
#include "app/dlg.h"
#include "sys/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

// Written by the signal handler and by threads that arm the timer, read by
// the event loop.
int g_wakePipe[2] = {-1, -1};
volatile sig_atomic_t g_closeSignal = 0;

void OnCloseSignal(int signal) {
  g_closeSignal = signal;
  const char byte = 0;
  ssize_t ignored = write(g_wakePipe[1], &byte, 1);
  (void)ignored;
}

void Wake() {
  const char byte = 0;
  ssize_t ignored = write(g_wakePipe[1], &byte, 1);
  (void)ignored;
}

void DrainWakePipe() {
  char buf[64];
  while (read(g_wakePipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

struct CTorvane_UninstallDlg::Impl {
  std::mutex mutex;
  bool armed = false;
  unsigned timerId = 0;
  Clock::time_point due;
  Clock::duration interval{};
  bool quiet = false;     // silent mode: nothing is written
  bool finished = false;  // the completion message has been shown

  static int RunSteps(CTorvane_UninstallDlg& dlg);
};

void PrepareHiddenWindow(CTorvane_UninstallDlg::Impl& impl, bool silent) {
  impl.quiet = silent;
}

CTorvane_UninstallDlg::CTorvane_UninstallDlg(const Platform& platform)
    : m_platform(platform), m_impl(std::make_unique<Impl>()) {}

CTorvane_UninstallDlg::~CTorvane_UninstallDlg() = default;

int ConsoleCloseSignal() { return g_closeSignal; }

int CTorvane_UninstallDlg::DoModal() {
  if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action = {};
  action.sa_handler = OnCloseSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  OnInitDialog();
  const int result = Impl::RunSteps(*this);
  WaitForTimerArming();
  return result;
}

// The modal run: waits for the step timer or a close request and runs a
// step per tick. Returns 2 when closed by a signal, 1 when the run finished.
int CTorvane_UninstallDlg::Impl::RunSteps(CTorvane_UninstallDlg& dlg) {
  Impl& self = *dlg.m_impl;
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard<std::mutex> lock(self.mutex);
      if (self.armed) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(self.due - Clock::now());
        timeout = left.count() < 0 ? 0 : static_cast<int>(left.count());
      }
    }
    if (g_closeSignal != 0) return 2;
    if (self.finished) return 1;

    pollfd wake{g_wakePipe[0], POLLIN, 0};
    poll(&wake, 1, timeout);
    DrainWakePipe();
    if (g_closeSignal != 0) return 2;

    bool tick = false;
    unsigned timerId = 0;
    {
      std::lock_guard<std::mutex> lock(self.mutex);
      if (self.armed && Clock::now() >= self.due) {
        tick = true;
        timerId = self.timerId;
        self.due = Clock::now() + self.interval;  // periodic, until killed
      }
    }
    if (tick) dlg.OnTimer(timerId);
  }
}

// The program keeps one timer, so the console keeps one timer slot.
void CTorvane_UninstallDlg::SetTimer(unsigned id, unsigned milliseconds) {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->armed = true;
    m_impl->timerId = id;
    m_impl->interval = std::chrono::milliseconds(milliseconds);
    m_impl->due = Clock::now() + m_impl->interval;
  }
  Wake();
  NoteTimerArmed();
}

void CTorvane_UninstallDlg::KillTimer(unsigned id) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  if (m_impl->timerId == id) m_impl->armed = false;
}

namespace {
void WriteOut(const WString& text) {
  // CR LF is written as LF, as a terminal expects it.
  const AString utf8 = EncodeUtf8(text);
  AString bytes;
  bytes.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    bytes.push_back(utf8[i]);
  }
  fwrite(bytes.data(), 1, bytes.size(), stdout);
  fflush(stdout);
}
}  // namespace

void CTorvane_UninstallDlg::AppendLog(const WString& entry) {
  if (!m_impl->quiet) WriteOut(entry);
}

// There is no one to press OK on a console: the message is written and the
// run ends as if it had been dismissed and the window closed.
void CTorvane_UninstallDlg::ShowMessage(const WString& text) {
  if (!m_impl->quiet) WriteOut(u"\r\n" + text + u"\r\n");
  m_impl->finished = true;
}
