// Shared by the Google Benchmark programs: a console reporter that also keeps every run, so that
// main() can print each figure as a ratio against its limit measured in the same run.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace kestrova::bench {

class KeepingReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& report) override {
    for (const Run& run : report) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) runs_.push_back(run);
    }
    ConsoleReporter::ReportRuns(report);
  }

  // Wall seconds per iteration of the named benchmark; the median over its repetitions.
  // Negative when it did not run (filtered out).
  double SecondsPerIteration(const std::string& name) const {
    std::vector<double> seconds;
    for (const Run& run : runs_) {
      if (run.run_name.str() != name || run.iterations <= 0) continue;
      seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
    }
    if (seconds.empty()) return -1.0;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t middle = seconds.size() / 2;
    return seconds.size() % 2 == 1 ? seconds[middle]
                                   : (seconds[middle - 1] + seconds[middle]) / 2.0;
  }

 private:
  std::vector<Run> runs_;
};

// One row of the summary table, in Markdown so that it can go into the performance notes as it
// stands: the figure, what was measured, the limit measured beside it, their ratio, the target.
inline void PrintFigureHeader() {
  std::printf("\n| figure | measured | limit | ratio | target | |\n|---|---|---|---|---|---|\n");
}
inline void PrintFigure(const std::string& figure, const std::string& measured,
                        const std::string& limit, double ratio, const std::string& target,
                        bool met) {
  std::printf("| %s | %s | %s | %.4g | %s | %s |\n", figure.c_str(), measured.c_str(),
              limit.c_str(), ratio, target.c_str(), met ? "met" : "missed");
  std::fflush(stdout);
}

inline std::string Format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace kestrova::bench
