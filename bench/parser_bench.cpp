// Throughput of the meter parser on the meter's own stream, fed in pieces of several sizes, as a
// multiple of the line rate (9600 baud, 3840 bytes per second at most).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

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
  const auto bytes = static_cast<std::int64_t>(state.iterations()) *
                     static_cast<std::int64_t>(stream.size());
  state.SetBytesProcessed(bytes);
  // Bytes per second divided by the line rate: the multiple of what the meter can send.
  state.counters["x_line_rate"] =
      benchmark::Counter(static_cast<double>(bytes) / kLineRateBytesPerSecond,
                         benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(accepted);
}

// 1 byte is a port delivering each character on its own; 4096 a full read buffer.
BENCHMARK(ParseInPieces)->Arg(1)->Arg(8)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace
}  // namespace kestrova

BENCHMARK_MAIN();
