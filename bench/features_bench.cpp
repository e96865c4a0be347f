// Cost per reading of recording it and of adding it to the trend window, and of one drawing of a
// full trend, each turned into a share of one core at the loop's 170 readings a second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChartView>

#include "base/number_text.h"
#include "bench_support.h"
#include "measure/published_reading.h"
#include "record/reading_recorder.h"
#include "settings/ini_settings_store.h"
#include "trend/trend_window.h"

namespace kestrova {
namespace {

using namespace std::chrono;

constexpr double kReadingsPerSecond = 170.0;
constexpr double kDrawsPerSecond = 10.0;
constexpr double kCoreShareTarget = 0.01;

bench::ScratchFolder& Scratch() {
  static bench::ScratchFolder folder{"kestrova-features-bench"};
  return folder;
}

// A sweep's readings, made once, so that making them is not part of what is measured.
const PublishedReading& SweepReading(int i) {
  static const std::vector<PublishedReading> sweep = [] {
    std::vector<PublishedReading> readings;
    const auto now = system_clock::now();
    for (int k = 0; k < 803; ++k) {
      PublishedReading reading;
      reading.time = now + milliseconds(6 * k);
      reading.rawCount = static_cast<float>(913 + 2 * k);
      reading.levelDbm = (reading.rawCount - 2519.0f) / 40.15f;
      reading.levelText = ApplyNumberPattern(reading.levelDbm, NumberPattern::Level);
      reading.range = 2;
      readings.push_back(reading);
    }
    return readings;
  }();
  return sweep[static_cast<std::size_t>(i) % sweep.size()];
}

// One line formatted and written, without the force to disk (the clock stands still).
void RecordReading(benchmark::State& state) {
  const steady_clock::time_point frozen = steady_clock::now();
  ReadingRecorder recorder([frozen] { return frozen; });
  if (recorder.Open((Scratch().Path() / "append.csv").string())) {
    state.SkipWithError("cannot open the recording");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    if (recorder.Append(SweepReading(i++))) {
      state.SkipWithError("write failed");
      break;
    }
  }
}

// The line alone: the part of the cost that is not the system call.
void FormatRecordingLine(benchmark::State& state) {
  std::string line;
  int i = 0;
  for (auto _ : state) {
    line.clear();
    AppendRecordingLine(line, SweepReading(i++));
    benchmark::DoNotOptimize(line.data());
  }
}

// What the once-a-second force to disk costs the writing thread after a second's lines (170 of
// them, outside the timing): the force itself runs on the recorder's own thread, and is let
// finish outside the timing too.
void ForceRecordingToDisk(benchmark::State& state) {
  steady_clock::time_point now = steady_clock::now();
  ReadingRecorder recorder([&now] { return now; });
  if (recorder.Open((Scratch().Path() / "sync.csv").string())) {
    state.SkipWithError("cannot open the recording");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    recorder.WaitForForces();
    for (int k = 0; k < 169; ++k) recorder.Append(SweepReading(i++));
    state.ResumeTiming();
    now += seconds(1);
    if (recorder.Append(SweepReading(i++))) {  // this one forces
      state.SkipWithError("write or force failed");
      break;
    }
  }
}

// The window at the size of the README's picture, shown, holding two minutes of a sweep that
// end now: a full span.
void ShowFullSpan(TrendWindow& window) {
  window.resize(733, 360);
  window.show();
  QApplication::processEvents();
  const auto first = system_clock::now() - seconds(120);
  for (int i = 0; i < 120 * 170; ++i) {
    PublishedReading reading = SweepReading(i);
    reading.time = first + microseconds(static_cast<long long>(i) * 1'000'000 / 170);
    window.AddReading(reading);
  }
}

struct TrendFixture {
  TrendFixture() : store(Scratch().Path().string()), window(store, "Kestrova") {
    ShowFullSpan(window);
  }
  IniSettingsStore store;
  TrendWindow window;
};

// Made on first use and ended in main(), while the application still exists.
std::unique_ptr<TrendFixture> trendFixture;

TrendFixture& Trend() {
  if (!trendFixture) trendFixture = std::make_unique<TrendFixture>();
  return *trendFixture;
}

// What the loop pays for each reading while the window is open: no chart work.
void AddReadingToTrend(benchmark::State& state) {
  TrendFixture& fixture = Trend();
  int i = 0;
  for (auto _ : state) {
    fixture.window.AddReading(SweepReading(i++));
  }
}

// One drawing of a full span and its painting, as the pacing timer makes at most ten a second.
void DrawFullTrend(benchmark::State& state) {
  TrendFixture& fixture = Trend();
  for (auto _ : state) {
    fixture.window.Redraw();
    fixture.window.chtTrend->viewport()->repaint();
  }
}

BENCHMARK(RecordReading)->Repetitions(5);
BENCHMARK(FormatRecordingLine)->Repetitions(5);
BENCHMARK(ForceRecordingToDisk)->Repetitions(3)->Iterations(20);
BENCHMARK(AddReadingToTrend)->Repetitions(5);
BENCHMARK(DrawFullTrend)->Repetitions(3);

// A stand-in for the measurement loop: each pass serves events, makes a reading and hands it
// on, then sleeps to 5.9 ms after the pass began (about 170 passes a second). Returns the
// processor seconds (all threads) per wall second.
struct LoopRun {
  double cpuShare = 0.0;
  double passesPerSecond = 0.0;
};

double ProcessSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

LoopRun RunLoop(double seconds, TrendWindow* trend, ReadingRecorder* recorder) {
  const auto start = steady_clock::now();
  const auto end = start + duration<double>(seconds);
  const double cpuStart = ProcessSeconds();
  long passes = 0;
  while (steady_clock::now() < end) {
    const auto passStart = steady_clock::now();
    QApplication::processEvents();
    PublishedReading reading = SweepReading(static_cast<int>(passes));
    reading.time = system_clock::now();
    if (trend != nullptr) trend->AddReading(reading);
    if (recorder != nullptr && recorder->Append(reading)) {
      std::fprintf(stderr, "recording failed\n");
      break;
    }
    ++passes;
    std::this_thread::sleep_until(passStart + microseconds(5900));
  }
  const double wall = duration<double>(steady_clock::now() - start).count();
  return {(ProcessSeconds() - cpuStart) / wall, static_cast<double>(passes) / wall};
}

std::string Micro(double seconds) { return bench::Format("%.2f µs", seconds * 1e6); }

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  int qtArgc = 1;
  QApplication application(qtArgc, argv);
  std::vector<char*> arguments = kestrova::bench::WithDefaultFlags(argc, argv, {});
  int benchArgc = static_cast<int>(arguments.size()) - 1;
  benchmark::Initialize(&benchArgc, arguments.data());
  kestrova::bench::KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  kestrova::trendFixture.reset();

  // The loop run: plain, recording, trend window shown (with a full span from the start).
  const char* secondsText = std::getenv("KESTROVA_LOOP_SECONDS");
  const double loopSeconds = secondsText != nullptr ? std::atof(secondsText) : 10.0;
  const kestrova::LoopRun plain = kestrova::RunLoop(loopSeconds, nullptr, nullptr);
  kestrova::LoopRun recording;
  {
    kestrova::ReadingRecorder recorder;
    recorder.Open((kestrova::Scratch().Path() / "loop.csv").string());
    recording = kestrova::RunLoop(loopSeconds, nullptr, &recorder);
  }
  kestrova::LoopRun trending;
  int trendDraws = 0;
  {
    kestrova::IniSettingsStore store(kestrova::Scratch().Path().string());
    kestrova::TrendWindow window(store, "Kestrova");
    kestrova::ShowFullSpan(window);
    trending = kestrova::RunLoop(loopSeconds, &window, nullptr);
    trendDraws = window.Draws();
  }

  using kestrova::Micro;
  using kestrova::bench::Format;
  using kestrova::bench::PrintFigure;
  const double append = reporter.SecondsPerIteration("RecordReading");
  const double appendCpu = reporter.SecondsPerIteration("RecordReading", true);
  const double force = reporter.SecondsPerIteration("ForceRecordingToDisk");
  const double forceCpu = reporter.SecondsPerIteration("ForceRecordingToDisk", true);
  const double add = reporter.SecondsPerIteration("AddReadingToTrend");
  const double addCpu = reporter.SecondsPerIteration("AddReadingToTrend", true);
  const double draw = reporter.SecondsPerIteration("DrawFullTrend");
  const double drawCpu = reporter.SecondsPerIteration("DrawFullTrend", true);
  const double rate = kestrova::kReadingsPerSecond;
  const double target = kestrova::kCoreShareTarget;

  // Processor share of one core while the loop makes 170 readings a second.
  const double recordShare = rate * appendCpu + forceCpu;
  const double trendShare = rate * addCpu + kestrova::kDrawsPerSecond * drawCpu;
  kestrova::bench::PrintFigureHeader();
  PrintFigure("recording: 170 lines and 1 force a second",
              Format("%.3f %% of a core", recordShare * 100), "1 % of a core", recordShare / target,
              "< 1", recordShare < target);
  PrintFigure("trend: 170 adds and 10 drawings (the most) a second",
              Format("%.3f %% of a core", trendShare * 100), "1 % of a core", trendShare / target,
              "< 1", trendShare < target);
  const double recordLoop = recording.cpuShare - plain.cpuShare;
  const double trendLoop = trending.cpuShare - plain.cpuShare;
  PrintFigure("loop run, recording: processor beyond the plain loop",
              Format("%.3f %% of a core", recordLoop * 100), "1 % of a core", recordLoop / target,
              "< 1", recordLoop < target);
  PrintFigure("loop run, trend shown: processor beyond the plain loop",
              Format("%.3f %% of a core", trendLoop * 100), "1 % of a core", trendLoop / target,
              "< 1", trendLoop < target);
  PrintFigure("loop run, recording: rate against the plain loop",
              Format("%.1f passes/s", recording.passesPerSecond),
              Format("%.1f passes/s", plain.passesPerSecond),
              recording.passesPerSecond / plain.passesPerSecond, ">= 0.95",
              recording.passesPerSecond >= 0.95 * plain.passesPerSecond);
  PrintFigure("loop run, trend shown: rate against the plain loop",
              Format("%.1f passes/s", trending.passesPerSecond),
              Format("%.1f passes/s", plain.passesPerSecond),
              trending.passesPerSecond / plain.passesPerSecond, ">= 0.95",
              trending.passesPerSecond >= 0.95 * plain.passesPerSecond);
  std::printf("\nplain loop: %.3f %% of a core; trend drawings in the loop run: %.1f a second\n",
              plain.cpuShare * 100, trendDraws / loopSeconds);
  std::printf("recording, one line written (wall): %s\n", Micro(append).c_str());
  std::printf(
      "recording, the force to disk once a second (wall, what the loop waits; the force itself "
      "runs on the recorder's thread): %s\n",
      Micro(force).c_str());
  std::printf("trend, one reading added (wall): %s\n", Micro(add).c_str());
  std::printf("trend, one drawing and painting of a full span (wall): %s\n", Micro(draw).c_str());
  return 0;
}
