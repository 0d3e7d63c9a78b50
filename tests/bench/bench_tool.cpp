// The parts of scripts/bench that are not Google Benchmark runs:
//
//   bench_tool inputs FOLDER
//       writes FOLDER/enum-drivers.txt (10 000 packages), FOLDER/enum-small.txt
//       (40 packages, one matching) and FOLDER/capture.txt (100 MiB of text)
//   bench_tool plan-memory FILE
//       plans over FILE, captured through the real runner from "cat FILE",
//       and prints the peak resident set size of this process
//   bench_tool delete-time STORE ROUNDS
//       times the stand-in "pnputil /delete-driver" alone on a store like
//       STORE (one package added before each round); prints the median ms
//   bench_tool steps DELETE_MS JOURNAL...
//       reads stand-in journals of whole runs and prints, per step, the time
//       from its first service command to the next step's, less the six
//       service pauses and DELETE_MS; then the median and the largest
#include <sys/resource.h>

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
  const std::string bulk = GenerateBulkText(100u << 20);
  if (!WriteWholeFile(folder + "/enum-drivers.txt", enumeration) ||
      !WriteWholeFile(folder + "/enum-small.txt", GenerateEnumeration(kMatchEvery)) ||
      !WriteWholeFile(folder + "/capture.txt", bulk)) {
    std::fprintf(stderr, "cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("enum-drivers.txt: %d packages, %d matching, %zu bytes\n", kEnumerationPackages,
              kEnumerationPackages / kMatchEvery, enumeration.size());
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
  if (what == "steps" && argc >= 4) {
    return Steps(std::atof(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
  }
  std::fprintf(stderr,
               "usage: bench_tool inputs FOLDER | plan-memory FILE | delete-time STORE ROUNDS |"
               " steps DELETE_MS JOURNAL...\n");
  return 2;
}
