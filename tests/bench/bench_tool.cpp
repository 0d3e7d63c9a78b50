// The parts of scripts/bench that are not Google Benchmark runs:
//
//   bench_tool inputs FOLDER
//       writes FOLDER/enum-drivers.txt (10 000 packages), FOLDER/enum-small.txt
//       (40 packages, one matching), FOLDER/enum-stress.txt (100 000 packages,
//       none matching), FOLDER/enum-none.txt (empty) and FOLDER/capture.txt
//       (100 MiB of text)
//   bench_tool plan-memory FILE
//       plans over FILE, captured through the real runner from "cat FILE",
//       and prints the peak resident set size of this process
//   bench_tool delete-time STORE ROUNDS
//       times the stand-in "pnputil /delete-driver" alone on a store like
//       STORE (one package added before each round); prints the median ms
//   bench_tool whole-runs PROGRAM LISTING EMPTY_LISTING ROUNDS
//       per round, in turn: "cat LISTING | wc -l", then "PROGRAM -silent" with
//       the stand-in pnputil printing LISTING, then the same printing
//       EMPTY_LISTING; prints each round's wall-clock and processor times
//       and the largest resident set of the run's processes (as wait4 reports
//       it: the program's own or that of a child it waited for), then medians
//       and bests of the reference and of the extra time (a run less the
//       empty run of the same round)
//   bench_tool steps DELETE_MS JOURNAL...
//       reads stand-in journals of whole runs and prints, per step, the time
//       from its first service command to the next step's, less the six
//       service pauses and DELETE_MS; then the median and the largest
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plan/state.h"
#include "plan/plan.h"
#include "run/sequencer.h"
#include "sys/codepage.h"
#include "sys/platform.h"
#include "tests/bench/bench_support.h"

namespace {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int Inputs(const std::string& folder) {
  const std::string enumeration = GenerateEnumeration(kEnumerationPackages);
  const std::string stress = GenerateEnumeration(kStressPackages, 0);
  const std::string bulk = GenerateBulkText(100u << 20);
  if (!WriteWholeFile(folder + "/enum-drivers.txt", enumeration) ||
      !WriteWholeFile(folder + "/enum-small.txt", GenerateEnumeration(kMatchEvery)) ||
      !WriteWholeFile(folder + "/enum-stress.txt", stress) ||
      !WriteWholeFile(folder + "/enum-none.txt", std::string()) ||
      !WriteWholeFile(folder + "/capture.txt", bulk)) {
    std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("enum-drivers.txt: %d packages, %d matching, %zu bytes\n", kEnumerationPackages,
              kEnumerationPackages / kMatchEvery, enumeration.size());
  std::printf("enum-stress.txt: %d packages, none matching, %zu bytes\n", kStressPackages,
              stress.size());
  std::printf("capture.txt: %zu bytes\n", bulk.size());
  return 0;
}

int PlanMemory(const std::string& file) {
  TextRunner runner;
  runner.path = file;
  NothingThere files;
  EmptyProfile profile;
  QuietProcess process;
  TimerWindow window;
  const Platform platform{runner, SystemCodePage(), files, profile, process};
  BuildUninstallPlan(window, platform);
  window.WaitForTimer();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("records %zu commands %zu peak-rss-kib %ld\n", g_arrDriverRecords.size(),
              g_arrCommands.size(), usage.ru_maxrss);
  return g_arrCommands.empty() ? 1 : 0;
}

int DeleteTime(const std::string& store, int rounds) {
  const std::optional<std::string> text = ReadWholeFile(store);
  if (!text) return 1;
  std::vector<double> millis;
  for (int r = 0; r < rounds; ++r) {
    WriteWholeFile(store, *text +
                              "oem999.inf\tvqdiag.inf\tVelquor\tNet\t"
                              "{4d36e972-e325-11ce-bfc1-08002be10318}\t03/14/2024 2.1.7.0\t"
                              "Microsoft Windows Hardware Compatibility Publisher\n");
    const auto start = std::chrono::steady_clock::now();
    const int status =
        RunProgram({"pnputil", "/delete-driver", "oem999.inf", "/uninstall", "/force"});
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (status != 0) {
      std::fprintf(stderr, "pnputil /delete-driver ended with %d\n", status);
      return 1;
    }
    millis.push_back(took.count());
  }
  WriteWholeFile(store, *text);
  std::printf("%.2f\n", Median(millis));
  return 0;
}

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double CpuMillis(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Waits for `pid`; its exit status (-1 when it did not end normally), and
// its resource use with that of its own waited-for children.
int WaitWithUsage(pid_t pid, rusage& usage) {
  int status = 0;
  pid_t got;
  do {
    got = wait4(pid, &status, 0, &usage);
  } while (got < 0 && errno == EINTR);
  return got == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct RunFigures {
  double millis = -1;  // wall-clock time
  double cpuMillis = 0;  // user and system time of every process of the run
  long peakKib = 0;      // the largest resident set of any of them
};

// "cat LISTING | wc -l" as two processes joined by a pipe.
RunFigures CatWc(const std::string& listing) {
  RunFigures figures;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return figures;
  const Clock::time_point start = Clock::now();
  const pid_t cat = StartProgram({"cat", listing}, -1, fds[1]);
  const pid_t wc = StartProgram({"wc", "-l"}, fds[0], -1);
  close(fds[0]);
  close(fds[1]);
  rusage catUsage{}, wcUsage{};
  const int catStatus = cat < 0 ? -1 : WaitWithUsage(cat, catUsage);
  const int wcStatus = wc < 0 ? -1 : WaitWithUsage(wc, wcUsage);
  const double took = MillisSince(start);
  if (catStatus != 0 || wcStatus != 0) return figures;
  figures.millis = took;
  figures.cpuMillis = CpuMillis(catUsage) + CpuMillis(wcUsage);
  figures.peakKib = std::max(catUsage.ru_maxrss, wcUsage.ru_maxrss);
  return figures;
}

// "PROGRAM -silent" with the stand-in pnputil printing `listing`. The
// children that the program has waited for by its end count too.
RunFigures SilentRun(const std::string& program, const std::string& listing) {
  RunFigures figures;
  setenv("TORVANE_STANDIN_ENUM_OUTPUT", listing.c_str(), 1);
  const Clock::time_point start = Clock::now();
  const pid_t pid = StartProgram({program, "-silent"});
  if (pid < 0) return figures;
  rusage usage{};
  const int status = WaitWithUsage(pid, usage);
  const double took = MillisSince(start);
  if (status != 0) return figures;
  figures.millis = took;
  figures.cpuMillis = CpuMillis(usage);
  figures.peakKib = usage.ru_maxrss;
  return figures;
}

int WholeRuns(const std::string& program, const std::string& listing, const std::string& empty,
              int rounds) {
  std::vector<double> references, extras, referenceCpu, extraCpu, peaks;
  for (int r = 1; r <= rounds; ++r) {
    const RunFigures reference = CatWc(listing);
    const RunFigures full = SilentRun(program, listing);
    const RunFigures none = SilentRun(program, empty);
    if (reference.millis < 0 || full.millis < 0 || none.millis < 0) {
      std::fprintf(stderr, "round %d: a program failed\n", r);
      return 1;
    }
    references.push_back(reference.millis);
    extras.push_back(full.millis - none.millis);
    referenceCpu.push_back(reference.cpuMillis);
    extraCpu.push_back(full.cpuMillis - none.cpuMillis);
    peaks.push_back(static_cast<double>(full.peakKib));
    std::printf("round %d: cat | wc -l %.1f ms (cpu %.1f); run %.1f ms (cpu %.1f), peak %ld KiB;"
                " empty run %.1f ms (cpu %.1f), peak %ld KiB; extra %.1f ms (cpu %.1f)\n",
                r, reference.millis, reference.cpuMillis, full.millis, full.cpuMillis, full.peakKib,
                none.millis, none.cpuMillis, none.peakKib, extras.back(), extraCpu.back());
  }
  std::printf("whole-runs reference-median %.1f reference-best %.1f extra-median %.1f extra-best %.1f"
              " peak-kib %.0f cpu-reference-median %.1f cpu-extra-median %.1f\n",
              Median(references), *std::min_element(references.begin(), references.end()),
              Median(extras), *std::min_element(extras.begin(), extras.end()), Median(peaks),
              Median(referenceCpu), Median(extraCpu));
  return 0;
}

// Per step of each run: the time from its first service command to the next
// step's, less the six pauses and `deleteMillis`. Steps without a delete
// command (the last one of a run) have no next step and are left out.
int Steps(double deleteMillis, const std::vector<std::string>& journals) {
  const std::string first = kServiceCommands[0];  // as the journal writes it
  const double pauses = 6.0 * kServicePauseMilliseconds;
  std::vector<double> beyond;
  for (const std::string& journal : journals) {
    std::ifstream in(journal);
    std::vector<long long> stepStarts;
    std::vector<bool> stepDeletes;
    for (std::string line; std::getline(in, line);) {
      // 2026-12-15T19:40:01.123Z net stop "..."
      int h = 0, m = 0, s = 0, ms = 0;
      if (line.size() < 26 ||
          std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &ms) != 4) {
        continue;
      }
      const long long at = ((h * 60LL + m) * 60 + s) * 1000 + ms;
      const std::string call = line.substr(25);
      if (call == first) {
        stepStarts.push_back(at);
        stepDeletes.push_back(false);
      } else if (call.rfind("pnputil /delete-driver", 0) == 0 && !stepDeletes.empty()) {
        stepDeletes.back() = true;
      }
    }
    for (size_t i = 0; i + 1 < stepStarts.size(); ++i) {
      if (!stepDeletes[i]) continue;
      const double gap = static_cast<double>(stepStarts[i + 1] - stepStarts[i]);
      beyond.push_back(gap - pauses - deleteMillis);
      std::printf("%s step %zu: %.0f ms to the next step, %.1f ms beyond pauses and delete\n",
                  journal.c_str(), i + 1, gap, beyond.back());
    }
  }
  if (beyond.empty()) {
    std::fprintf(stderr, "no step with a delete command in the journals\n");
    return 1;
  }
  // The last field: the part of every step that is the step timer's own
  // interval, which the program waits on purpose between two steps.
  std::printf("steps %zu median %.1f max %.1f timer %u\n", beyond.size(), Median(beyond),
              *std::max_element(beyond.begin(), beyond.end()), kStepTimerMilliseconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "inputs" && argc == 3) return Inputs(argv[2]);
  if (what == "plan-memory" && argc == 3) return PlanMemory(argv[2]);
  if (what == "delete-time" && argc == 4) return DeleteTime(argv[2], std::atoi(argv[3]));
  if (what == "whole-runs" && argc == 6) {
    return WholeRuns(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  }
  if (what == "steps" && argc >= 4) {
    return Steps(std::atof(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
  }
  std::fprintf(stderr,
               "usage: bench_tool inputs FOLDER | plan-memory FILE | delete-time STORE ROUNDS |"
               " whole-runs PROGRAM LISTING EMPTY_LISTING ROUNDS | steps DELETE_MS JOURNAL...\n");
  return 2;
}
