// Timings of the program's heavy paths, each beside a plain command that does
// the same amount of work, measured in the same run (scripts/bench runs it):
//
//   plan/*     BuildUninstallPlan over a generated enumeration, with seams
//              that touch nothing; beside "wc -l" over the same file
//   capture/*  RunCommandCapture of "cat FILE" for a 100 MiB file; beside
//              "cat FILE | dd of=/dev/null" with reads of the capture's size
//              (kCaptureReadSize), and beside writing
//              100 MiB of fresh memory once (what keeping the bytes costs)
//   removal/*  a configured folder of 100 000 files in 1 000 folders opened
//              and removed (OpenConfiguredPath, DeletePath); beside
//              "rm -rf" on a tree of the same shape
//
//   torvane_bench [benchmark flags] ENUMERATION_FILE CAPTURE_FILE TREE_FOLDER
//
// Repetitions are interleaved at random (--benchmark_enable_random_interleaving)
// so that a busy machine slows both sides of a pair alike. At the end, the
// medians of each pair and their ratio are printed.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "plan/state.h"
#include "plan/plan.h"
#include "run/removal.h"
#include "sys/codepage.h"
#include "sys/platform.h"
#include "sys/runner.h"
#include "tests/bench/bench_support.h"

namespace {

namespace fs = std::filesystem;

std::string g_enumerationFile;
std::string g_captureFile;
std::string g_treeFolder;

void Plan(benchmark::State& state) {
  const std::optional<std::string> text = ReadWholeFile(g_enumerationFile);
  if (!text) {
    state.SkipWithError("cannot read the enumeration file");
    return;
  }
  TextRunner runner;
  runner.text = *text;
  NothingThere files;
  EmptyProfile profile;
  QuietProcess process;
  TimerWindow window;
  const Platform platform{runner, SystemCodePage(), files, profile, process};
  size_t commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ResetProgramState();
    state.ResumeTiming();
    BuildUninstallPlan(window, platform);
    // Its last act starts the thread that arms the timer; how soon a busy
    // machine runs that thread is not the planner's time.
    state.PauseTiming();
    window.WaitForTimer();
    state.ResumeTiming();
    commands = g_arrCommands.size();
  }
  ResetProgramState();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
  state.counters["commands"] = static_cast<double>(commands);
}

void PlanReference(benchmark::State& state) {
  for (auto _ : state) {
    if (RunProgram({"wc", "-l", g_enumerationFile}) != 0) {
      state.SkipWithError("wc -l failed");
      return;
    }
  }
}

void Capture(benchmark::State& state) {
  const size_t expected = fs::file_size(g_captureFile);
  const WString line = u"cat \"" + WString(g_captureFile.begin(), g_captureFile.end()) + u"\"";
  for (auto _ : state) {
    AString output;
    if (!RunCommandCapture(line, output) || output.size() != expected) {
      state.SkipWithError("the capture is not the file");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected));
}

// What keeping 100 MiB costs by itself: a string of that size, written once
// into memory fresh from the system. A capture cannot do with less.
void FreshMemory(benchmark::State& state) {
  const size_t expected = fs::file_size(g_captureFile);
  for (auto _ : state) {
    AString output(expected, 'x');
    benchmark::DoNotOptimize(output.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected));
}

void CaptureReference(benchmark::State& state) {
  const size_t expected = fs::file_size(g_captureFile);
  const std::string ddSize = "bs=" + std::to_string(kCaptureReadSize);
  for (auto _ : state) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t cat = StartProgram({"cat", g_captureFile}, -1, fds[1]);
    const pid_t dd = StartProgram({"dd", ddSize, "of=/dev/null", "status=none"}, fds[0], -1);
    close(fds[0]);
    close(fds[1]);
    if (WaitProgram(cat) != 0 || WaitProgram(dd) != 0) {
      state.SkipWithError("cat | dd failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * expected));
}

// One fresh tree per repetition, written out to disk before the clock starts,
// so that the removal does not wait for the creation's write-back.
std::string FreshTree(benchmark::State& state, const char* name) {
  static int serial = 0;
  const std::string root = g_treeFolder + "/" + name + std::to_string(++serial);
  state.PauseTiming();
  BuildTree(root);
  sync();
  state.ResumeTiming();
  return root;
}

void Removal(benchmark::State& state) {
  for (auto _ : state) {
    const std::string root = FreshTree(state, "ours");
    // As a configured folder is removed: opened from the top, then emptied.
    const OpenedPath opened =
        OpenConfiguredPath(SystemFileSystem(), WString(root.begin(), root.end()), u"/");
    if (opened.status != OpenedPath::kOpened || DeletePath(*opened.object) != 1) {
      state.SkipWithError("the removal left the tree");
      return;
    }
  }
}

void RemovalReference(benchmark::State& state) {
  for (auto _ : state) {
    const std::string root = FreshTree(state, "rm");
    if (RunProgram({"rm", "-rf", root}) != 0 || fs::exists(root)) {
      state.SkipWithError("rm -rf left the tree");
      return;
    }
  }
}

// Keeps the median real time of every benchmark (the one run's time when it
// ran once) while the console shows the runs as usual.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  explicit MedianKeeper(bool color) : ConsoleReporter(color ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (median || single) {
        // Seconds per iteration.
        medians[run.run_name.function_name] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

struct Pair {
  const char* figure;
  const char* ours;
  const char* reference;
  double aim;  // 0: no aim, the row explains another
};

const Pair kPairs[] = {
    {"planning 10 000 packages", "plan/BuildUninstallPlan", "plan/wc -l", 3.0},
    {"capturing 100 MiB", "capture/RunCommandCapture", "capture/cat | dd", 1.5},
    {"(writing 100 MiB of fresh memory once)", "capture/fresh memory", "capture/cat | dd", 0},
    {"removing 100 000 files", "removal/DeleteDirectory", "removal/rm -rf", 1.1},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: torvane_bench [benchmark flags] ENUMERATION_FILE CAPTURE_FILE TREE_FOLDER\n");
    return 2;
  }
  g_enumerationFile = argv[1];
  g_captureFile = argv[2];
  g_treeFolder = fs::absolute(argv[3]).string();  // opened from the top, as configured paths are
  fs::create_directories(g_treeFolder);

  benchmark::RegisterBenchmark("plan/BuildUninstallPlan", Plan)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("plan/wc -l", PlanReference)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("capture/RunCommandCapture", Capture)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("capture/fresh memory", FreshMemory)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("capture/cat | dd", CaptureReference)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("removal/DeleteDirectory", Removal)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("removal/rm -rf", RemovalReference)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

  MedianKeeper reporter(isatty(STDOUT_FILENO) != 0);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // One Markdown table row per pair: figure, ours, reference, ratio, aim.
  std::cout << std::endl;
  for (const Pair& p : kPairs) {
    const auto ours = reporter.medians.find(p.ours);
    const auto ref = reporter.medians.find(p.reference);
    if (ours == reporter.medians.end() || ref == reporter.medians.end()) continue;
    const double ratio = ours->second / ref->second;
    char row[256];
    char aim[64] = "-";
    if (p.aim > 0) {
      std::snprintf(aim, sizeof aim, "under %.1f: %s", p.aim, ratio < p.aim ? "met" : "missed");
    }
    std::snprintf(row, sizeof row, "| %s | %s %.1f ms | %s %.1f ms | %.2f | %s |", p.figure,
                  std::strchr(p.ours, '/') + 1, ours->second * 1e3,
                  std::strchr(p.reference, '/') + 1, ref->second * 1e3, ratio, aim);
    std::cout << row << std::endl;
  }
  return 0;
}
