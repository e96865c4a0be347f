// The recent levels behind the trend window: a fixed ring of samples, the statistics of the
// last span of time, and that span's line thinned to a number of columns for drawing.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace kestrova {

struct TrendStats {
  float current = 0.0f;  // the newest level
  float lowest = 0.0f;
  float highest = 0.0f;
  double mean = 0.0;
  std::size_t count = 0;  // samples in the span
  std::chrono::system_clock::time_point newest{};
};

struct TrendPoint {
  std::chrono::system_clock::time_point time;
  float level = 0.0f;
};

// The level as the published text gives it: rounded to a tenth, halves away from zero.
float PublishedLevel(float level);

// The level axis for a span from `lowest` to `highest`: a tenth of the range (at least 0.5 dB)
// above and below, and ticks every 1, 2 or 5 times a power of ten, about five of them.
struct LevelAxisFit {
  double minimum = 0.0;
  double maximum = 0.0;
  double tickInterval = 1.0;
};
LevelAxisFit FitLevelAxis(double lowest, double highest);

// How long to wait between drawings of a span across `plotPixels`: the time the line takes to
// move a pixel, since drawing more often shows nothing new, but no less than `shortest`.
std::chrono::milliseconds TrendDrawInterval(std::chrono::milliseconds span, double plotPixels,
                                            std::chrono::milliseconds shortest);

class TrendHistory final {
 public:
  static constexpr std::chrono::milliseconds kDefaultSpan{120'000};
  // Two minutes at 250 readings a second; faster readings shorten the span to what fits.
  static constexpr std::size_t kDefaultCapacity = 30'000;

  explicit TrendHistory(std::chrono::milliseconds span = kDefaultSpan,
                        std::size_t capacity = kDefaultCapacity);

  // Constant time, no allocation; the oldest sample goes when the ring is full.
  void Add(std::chrono::system_clock::time_point time, float level);
  void Clear();

  std::chrono::milliseconds Span() const { return span_; }
  std::size_t Capacity() const { return times_.size(); }
  std::size_t Size() const { return size_; }

  // Over the samples of the span: the newest and those before it, in the order they came, back
  // to the first that is more than the span older than the newest or newer than it (the
  // clock was set back). Empty when there is no sample.
  std::optional<TrendStats> SpanStats() const;
  // The same over the span that ends at `end` when that is later than the newest sample (the
  // readings have stopped and the span follows the clock); `count` may then be 0.
  std::optional<TrendStats> SpanStats(std::chrono::system_clock::time_point end) const;

  // The newest sample's time; empty when there is none.
  std::optional<std::chrono::system_clock::time_point> Newest() const;

  // The span's samples, oldest first, for a line `columns` wide: all of them when they are at
  // most two a column, else each column's lowest and highest in the order they came. `out` is
  // replaced; its storage is reused. With `end`, over the span that ends there, as SpanStats.
  void Outline(std::size_t columns, std::vector<TrendPoint>& out) const;
  void Outline(std::size_t columns, std::vector<TrendPoint>& out,
               std::chrono::system_clock::time_point end) const;

 private:
  // The samples from the newest back to the span's start, for a span that ends at the later
  // of `end` and the newest sample.
  std::size_t SpanCount(std::chrono::system_clock::time_point end) const;
  std::chrono::system_clock::time_point SpanEnd(std::chrono::system_clock::time_point end) const;
  // The i-th sample counted back from the newest (0 is the newest).
  std::size_t IndexBack(std::size_t i) const;

  std::chrono::milliseconds span_;
  std::vector<std::chrono::system_clock::time_point> times_;
  std::vector<float> levels_;
  std::size_t next_ = 0;  // where the next sample goes
  std::size_t size_ = 0;
};

}  // namespace kestrova
