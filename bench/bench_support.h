// Shared by the Google Benchmark programs: a console reporter that also keeps every run, so that
// main() can print each figure as a ratio against its limit measured in the same run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace kestrova::bench {

// A scratch folder for a run, removed at the end: <name>-XXXXXX under KESTROVA_BENCH_DIR (which
// chooses the file system), else the temporary folder.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    const char* chosen = std::getenv("KESTROVA_BENCH_DIR");
    std::string pattern = (chosen != nullptr && chosen[0] != '\0')
                              ? std::string(chosen)
                              : std::filesystem::temp_directory_path().string();
    pattern += "/" + name + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class KeepingReporter final : public benchmark::ConsoleReporter {
 public:
  // A reporter given to RunSpecifiedBenchmarks does not follow --benchmark_color: colour only
  // on a terminal.
  KeepingReporter()
      : ConsoleReporter(::isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

  // Keeps every run; of repeated benchmarks only the aggregates are shown.
  void ReportRuns(const std::vector<Run>& report) override {
    std::vector<Run> shown;
    for (const Run& run : report) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) runs_.push_back(run);
      if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
    }
    if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
  }

  // Wall (or processor) seconds per iteration of the named benchmark; the median over its
  // repetitions. Negative when it did not run.
  double SecondsPerIteration(const std::string& name, bool processorTime = false) const {
    std::vector<double> seconds;
    for (const Run& run : runs_) {
      if (NameOf(run) != name || run.iterations <= 0) continue;
      const double total = processorTime ? run.cpu_accumulated_time : run.real_accumulated_time;
      seconds.push_back(total / static_cast<double>(run.iterations));
    }
    if (seconds.empty()) return -1.0;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t middle = seconds.size() / 2;
    return seconds.size() % 2 == 1 ? seconds[middle]
                                   : (seconds[middle - 1] + seconds[middle]) / 2.0;
  }

 private:
  // The function and its arguments, "ParseInPieces/64", without the run's settings.
  static std::string NameOf(const Run& run) {
    std::string name = run.run_name.function_name;
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    return name;
  }

  std::vector<Run> runs_;
};

// One row of the summary table, in Markdown so that it can go into the performance notes as it
// stands: the figure, what was measured, the limit measured beside it, their ratio, the target.
inline void PrintFigureHeader() {
  std::printf("\n| figure | measured | limit | ratio | target | |\n|---|---|---|---|---|---|\n");
}
// A row with its own verdict ("met", "missed", or "-" for a figure that has no target); a
// negative ratio prints as "-".
inline void PrintRow(const std::string& figure, const std::string& measured,
                     const std::string& limit, double ratio, const std::string& target,
                     const std::string& verdict) {
  char ratioText[32] = "-";
  if (ratio >= 100.0) {
    std::snprintf(ratioText, sizeof ratioText, "%.0f", ratio);
  } else if (ratio >= 0.0) {
    std::snprintf(ratioText, sizeof ratioText, "%.3f", ratio);
  }
  std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), measured.c_str(), limit.c_str(),
              ratioText, target.c_str(), verdict.c_str());
  std::fflush(stdout);
}
inline void PrintFigure(const std::string& figure, const std::string& measured,
                        const std::string& limit, double ratio, const std::string& target,
                        bool met) {
  PrintRow(figure, measured, limit, ratio, target, met ? "met" : "missed");
}

// The command line with defaults put in front of it; what the user gives comes later and wins.
inline std::vector<char*> WithDefaultFlags(int argc, char** argv,
                                           const std::vector<const char*>& defaults) {
  std::vector<char*> arguments{argv[0]};
  for (const char* flag : defaults) arguments.push_back(const_cast<char*>(flag));
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  return arguments;
}

inline std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace kestrova::bench
