// Throughput of the meter parser on the meter's own stream, fed in pieces of several sizes, as a
// multiple of the line rate (38400 baud at ten bits a character: 3840 bytes per second at most).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include "meter/meter_parser.h"

namespace kestrova {
namespace {

constexpr double kLineRateBytesPerSecond = 3840.0;

// The banner, then lines of "\r\n<count> counts" with the count wandering by a few as a real
// meter's does. About 64 KiB, so one pass is long enough to time and still fits in cache.
const std::string& MeterStream() {
  static const std::string stream = [] {
    std::string text = "\r\nVUXNEL V1.0";
    std::uint32_t noise = 12345;
    while (text.size() < 64 * 1024) {
      noise = noise * 1103515245u + 12345u;
      const int count = 2517 + static_cast<int>((noise >> 16) % 5);
      text += "\r\n";
      text += std::to_string(count);
      text += " counts";
    }
    return text;
  }();
  return stream;
}

void ParseInPieces(benchmark::State& state) {
  const std::string& stream = MeterStream();
  const auto pieceSize = static_cast<std::size_t>(state.range(0));
  MeterParser parser;
  std::int64_t accepted = 0;
  for (auto _ : state) {
    const std::string_view all(stream);
    for (std::size_t at = 0; at < all.size(); at += pieceSize) {
      const ParseOutcome outcome = parser.ParseChars(all.substr(at, pieceSize));
      accepted += outcome.acceptedCount;
      benchmark::DoNotOptimize(outcome.lastAccepted);
    }
  }
  const auto bytes =
      static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size());
  state.SetBytesProcessed(bytes);
  benchmark::DoNotOptimize(accepted);
}

// 1 byte is a port delivering each character on its own, 13 one meter line per read, 4096 a
// full read buffer.
constexpr int kPieceSizes[] = {1, 8, 13, 64, 512, 4096};

}  // namespace
}  // namespace kestrova

int main(int argc, char** argv) {
  using namespace kestrova;
  for (const int size : kPieceSizes) {
    benchmark::RegisterBenchmark("ParseInPieces", ParseInPieces)->Arg(size);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bench::KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  bench::PrintFigureHeader();
  const double streamBytes = static_cast<double>(MeterStream().size());
  for (const int size : kPieceSizes) {
    const double seconds = reporter.SecondsPerIteration("ParseInPieces/" + std::to_string(size));
    if (seconds <= 0.0) continue;
    const double bytesPerSecond = streamBytes / seconds;
    const double ratio = bytesPerSecond / kLineRateBytesPerSecond;
    bench::PrintFigure("parser throughput, pieces of " + std::to_string(size) + " B",
                       bench::Format("%.1f MiB/s", bytesPerSecond / 1048576.0), "3840 B/s", ratio,
                       "over 50000", ratio > 50000.0);
  }
  return 0;
}
