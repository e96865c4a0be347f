// Cost of one publication of "Reading" through the INI store, against the least any atomic
// replacement can cost: the same bytes written to a new file and renamed over the old one.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "settings/ini_settings_store.h"
#include "settings/settings_store.h"

namespace kestrova {
namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Fixture {
  Fixture() : store(folder.Path()) {
    // The file as the running program leaves it: both published entries present.
    store.WriteSetting(kPublishedApplication, kSettingsSection, "Active", "Y");
    store.WriteSetting(kPublishedApplication, kSettingsSection, "Reading", "-23.4");
    store.WriteSetting(kPublishedApplication, kSettingsSection, "Reading", "-23.5");
    storeFile = store.FileFor(kPublishedApplication);
    bytes = ReadWhole(storeFile);
    // The baseline works beside the store's file, on the same file system and folder.
    baselineFile = storeFile.parent_path() / "Baseline.ini";
    baselineTemporary = storeFile.parent_path() / ".Baseline.ini.tmp";
  }

  bench::ScratchFolder folder{"kestrova-store-bench"};
  IniSettingsStore store;
  std::filesystem::path storeFile;
  std::filesystem::path baselineFile;
  std::filesystem::path baselineTemporary;
  std::string bytes;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

// The gap between writes in milliseconds, outside the timing: 0 back to back, 5 as the loop
// writes (one publication per pass, a Delay(5) between).
void Gap(benchmark::State& state) {
  if (state.range(0) <= 0) return;
  state.PauseTiming();
  std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
  state.ResumeTiming();
}

// Publishes "Reading" once an iteration, taking the texts in turn.
void Publish(benchmark::State& state, const std::vector<const char*>& texts) {
  Fixture& fixture = TheFixture();
  std::size_t next = 0;
  for (auto _ : state) {
    Gap(state);
    const char* text = texts[next];
    next = (next + 1) % texts.size();
    if (!fixture.store.WriteSetting(kPublishedApplication, kSettingsSection, "Reading", text)) {
      state.SkipWithError("the store could not be written");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fixture.bytes.size()));
}

// Each publication changes the value, so each replaces the file: the case the limit is for.
void PublishReading(benchmark::State& state) { Publish(state, {"-23.4", "-23.5"}); }

// The level the file holds already, as on most passes of a steady reading: no write, and no
// read either once the file's stamp is old enough to show any change made since.
void PublishUnchangedReading(benchmark::State& state) { Publish(state, {"-23.5"}); }

// New file, write, close, rename over: no read, no parsing, no fsync (the published entries
// are not forced to disk either).
void WriteAndRename(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  const std::string temporary = fixture.baselineTemporary.string();
  const std::string target = fixture.baselineFile.string();
  for (auto _ : state) {
    Gap(state);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 ||
        ::write(fd, fixture.bytes.data(), fixture.bytes.size()) !=
            static_cast<ssize_t>(fixture.bytes.size()) ||
        ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
      state.SkipWithError("the baseline file could not be written");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fixture.bytes.size()));
}

// Paced runs have a fixed count: finding one by trial would spend most of the time sleeping.
BENCHMARK(PublishReading)->Arg(0);
BENCHMARK(PublishReading)->Arg(5)->Iterations(400);
BENCHMARK(PublishUnchangedReading)->Arg(0);
BENCHMARK(PublishUnchangedReading)->Arg(5)->Iterations(400);
BENCHMARK(WriteAndRename)->Arg(0);
BENCHMARK(WriteAndRename)->Arg(5)->Iterations(400);

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  using namespace kestrova;
  // Both sides share the disk with whatever else the machine does: repeat them interleaved and
  // compare medians.
  std::vector<char*> arguments = bench::WithDefaultFlags(
      argc, argv, {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"});
  int count = static_cast<int>(arguments.size()) - 1;
  benchmark::Initialize(&count, arguments.data());
  if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
  std::printf("store folder: %s (%zu bytes in %s)\n", TheFixture().folder.Path().c_str(),
              TheFixture().bytes.size(), TheFixture().storeFile.filename().c_str());
  bench::KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  bench::PrintFigureHeader();
  for (const char* gap : {"5", "0"}) {
    const std::string paced = std::string(gap) == "0" ? "back to back" : "one every 5 ms";
    const double publish = reporter.SecondsPerIteration(std::string("PublishReading/") + gap);
    const double baseline = reporter.SecondsPerIteration(std::string("WriteAndRename/") + gap);
    if (publish <= 0.0 || baseline <= 0.0) continue;
    const double ratio = publish / baseline;
    bench::PrintFigure("cost of one \"Reading\" publication, " + paced,
                       bench::Format("%.2f us", publish * 1e6),
                       bench::Format("new file + rename: %.2f us", baseline * 1e6), ratio,
                       "at most 1.5", ratio <= 1.5);
    // Processor time alone leaves out waiting on the file system: the code's own share.
    const double publishCpu =
        reporter.SecondsPerIteration(std::string("PublishReading/") + gap, true);
    const double baselineCpu =
        reporter.SecondsPerIteration(std::string("WriteAndRename/") + gap, true);
    const double cpuRatio = publishCpu / baselineCpu;
    bench::PrintFigure("(same, processor time only)", bench::Format("%.2f us", publishCpu * 1e6),
                       bench::Format("new file + rename: %.2f us", baselineCpu * 1e6), cpuRatio,
                       "at most 1.5", cpuRatio <= 1.5);
    const double unchanged =
        reporter.SecondsPerIteration(std::string("PublishUnchangedReading/") + gap);
    if (unchanged > 0.0) {
      bench::PrintFigure("(same, the level the file holds already)",
                         bench::Format("%.2f us", unchanged * 1e6),
                         bench::Format("new file + rename: %.2f us", baseline * 1e6),
                         unchanged / baseline, "at most 1.5", unchanged / baseline <= 1.5);
      const double unchangedCpu =
          reporter.SecondsPerIteration(std::string("PublishUnchangedReading/") + gap, true);
      bench::PrintFigure("(same, the level the file holds already, processor time only)",
                         bench::Format("%.2f us", unchangedCpu * 1e6),
                         bench::Format("new file + rename: %.2f us", baselineCpu * 1e6),
                         unchangedCpu / baselineCpu, "at most 1.5",
                         unchangedCpu / baselineCpu <= 1.5);
    }
  }
  return 0;
}
