// The uninstall window on Linux: the console. Log entries go to standard
// output as they are appended (none in silent mode); the step timer is kept
// by a small event loop on the main thread; SIGINT, SIGTERM and SIGHUP (the
// terminal went away) close the window between two steps (app/console.h).
// Nobody need read the log: a closed output does not stop the uninstall, and
// a full one holds it only until the run is closed.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <limits.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>

#include "app/console.h"
#include "app/dlg.h"
#include "sys/utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

// Written by the signal handler and by threads that arm the timer, read by
// the event loop.
int g_wakePipe[2] = {-1, -1};

// How the run ends: still running (0), closed by a signal (its number) or
// finished (kFinished). Settled once, by whichever comes first; the signal
// handler and the main thread race for it without a lock.
constexpr int kFinished = -1;
std::atomic<int> g_runEnd{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

void Wake() {
  const char byte = 0;
  ssize_t ignored = write(g_wakePipe[1], &byte, 1);
  (void)ignored;
}

void OnCloseSignal(int signal) {
  const int savedErrno = errno;
  int seen = 0;
  if (g_runEnd.compare_exchange_strong(seen, signal)) {
    Wake();  // the first request: closes the run between two steps
  } else if (seen != kFinished) {
    // A second request: the step under way may never end (a command that
    // hangs, a long planning), so the process ends here, leaving any child
    // to its own fate. The log has been written out entry by entry.
    _exit(128 + signal);
  }
  errno = savedErrno;
}

int CloseSignal() {
  const int end = g_runEnd.load();
  return end > 0 ? end : 0;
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
    : m_impl(std::make_unique<Impl>()), m_platform(platform) {}

CTorvane_UninstallDlg::~CTorvane_UninstallDlg() = default;

bool ConsoleMarkFinished() {
  int running = 0;
  return g_runEnd.compare_exchange_strong(running, kFinished) || running == kFinished;
}

int ConsoleExitStatus() {
  const int signal = CloseSignal();
  return signal != 0 ? 128 + signal : 0;
}

int CTorvane_UninstallDlg::DoModal() {
  if (g_wakePipe[0] < 0 && pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open the console's pipe");
  }
  // A log write to a closed pipe fails instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action = {};
  action.sa_handler = OnCloseSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A hang-up closes the run as SIGTERM does, unless the program was started
  // to outlive its terminal (nohup), which leaves it ignored.
  struct sigaction hangUp = {};
  if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &action, nullptr);
  }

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
    if (CloseSignal() != 0) return 2;
    if (self.finished) return 1;

    pollfd wake{g_wakePipe[0], POLLIN, 0};
    poll(&wake, 1, timeout);
    DrainWakePipe();
    if (CloseSignal() != 0) return 2;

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
// Waits until standard output takes bytes or the run is closed. True when it
// takes bytes now; false once a close request has come and it does not.
bool OutputTakesBytes() {
  for (;;) {
    const bool closing = CloseSignal() != 0;
    pollfd fds[2] = {{STDOUT_FILENO, POLLOUT, 0}, {g_wakePipe[0], POLLIN, 0}};
    const int ready = poll(fds, closing ? 1 : 2, closing ? 0 : -1);
    if (ready < 0 && errno == EINTR) continue;
    // A descriptor that cannot be polled: the write itself says what it is.
    if (ready < 0) return true;
    if (fds[0].revents != 0) return true;
    if (closing) return false;
    // Woken by a close request or by the timer being armed: the event loop
    // looks at the timer afresh each time round, so the wake-up may go.
    DrainWakePipe();
  }
}

// Writes straight to the descriptor, unbuffered, so that what a second
// signal leaves behind is every entry written so far. A failed write (no
// reader any more, a full disk) is given up: the uninstall goes on. A write
// that the output does not take (a reader that stopped reading) is given up
// as soon as the run is closed, so the close request acts without waiting
// for the reader; once closed, the entries of the step under way are written
// only as far as the output takes them at once.
void WriteOut(const WString& text) {
  // CR LF is written as LF, as a terminal expects it.
  const AString utf8 = EncodeUtf8(text);
  AString bytes;
  bytes.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    bytes.push_back(utf8[i]);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    if (!OutputTakesBytes()) return;
    // No more than a pipe takes at once once it has room, so that the write
    // returns without waiting for the reader.
    const size_t piece = std::min<size_t>(bytes.size() - done, PIPE_BUF);
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}
}  // namespace

void CTorvane_UninstallDlg::AppendLog(const WString& entry) {
  if (!m_impl->quiet) WriteOut(entry);
}

// There is no one to press OK on a console: the message is written and the
// run ends as if it had been dismissed and the window closed. A close
// request during the last step closes the run before the message instead.
void CTorvane_UninstallDlg::ShowMessage(const WString& text) {
  if (ConsoleMarkFinished() && !m_impl->quiet) WriteOut(u"\r\n" + text + u"\r\n");
  m_impl->finished = true;
}
