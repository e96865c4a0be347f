// The recent levels behind the trend window: a fixed ring of samples, the statistics of the
// last span of time, and that span's line thinned to a number of columns for drawing.
#include "trend/trend_history.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

// Rounds to one decimal, with halves going away from zero: -12.25 becomes -122.5, then -123, and
// returns as -12.3.
float PublishedLevel(float level) {
  // Exact: a float times ten needs at most 28 significant bits, so the double holds it and the
  // rounding sees the same value the text's rounding does.
  return static_cast<float>(std::round(static_cast<double>(level) * 10.0) / 10.0);
}

// Expects lowest <= highest. Levels from -40 to -10 get a margin of 3, so the axis runs from -43
// to -7; a fifth of that is 7.2, and the next step of the 1-2-5 series is 10. The minimum margin
// keeps a flat line's axis 1 wide, so the logarithm below never sees zero.
LevelAxisFit FitLevelAxis(double lowest, double highest) {
  constexpr double kMinimumMargin = 0.5;
  constexpr double kMarginShare = 0.1;
  constexpr double kTicks = 5.0;
  const double margin = std::max(kMinimumMargin, (highest - lowest) * kMarginShare);
  LevelAxisFit fit{lowest - margin, highest + margin, 1.0};
  const double rough = (fit.maximum - fit.minimum) / kTicks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double steps[] = {1.0, 2.0, 5.0, 10.0};
  for (const double step : steps) {
    fit.tickInterval = step * power;
    if (fit.tickInterval >= rough) break;
  }
  return fit;
}

std::chrono::milliseconds TrendDrawInterval(std::chrono::milliseconds span, double plotPixels,
                                            std::chrono::milliseconds shortest) {
  // Written as a negation so that a NaN width takes this exit too, as do zero and negative ones.
  if (!(plotPixels >= 1.0)) return shortest;
  // The time one pixel stands for, cut to whole milliseconds: 600000 ms over 800 pixels gives 750
  // ms. Drawing more often would move the line by less than a pixel.
  const auto perPixel = std::chrono::milliseconds(
      static_cast<std::chrono::milliseconds::rep>(static_cast<double>(span.count()) / plotPixels));
  return std::max(shortest, perPixel);
}

// At least one slot, so that Add always has a place to write. levels_ takes its length from
// times_, so times_ must stay declared before it in the class.
TrendHistory::TrendHistory(std::chrono::milliseconds span, std::size_t capacity)
    : span_(span), times_(std::max<std::size_t>(capacity, 1)), levels_(times_.size()) {}

void TrendHistory::Add(std::chrono::system_clock::time_point time, float level) {
  times_[next_] = time;
  levels_[next_] = level;
  // next_ is the slot to write next; once the ring is full it is also the oldest sample, which the
  // next Add overwrites.
  next_ = next_ + 1 == times_.size() ? 0 : next_ + 1;
  if (size_ < times_.size()) ++size_;
}

void TrendHistory::Clear() {
  next_ = 0;
  size_ = 0;
}

// Position of the i-th sample counted back from the newest, which is 0; i must be below size_.
// With capacity 5 and next_ 2, i = 0, 1, 2 give 1, 0, 4. The two branches keep the unsigned
// subtraction from going below zero.
std::size_t TrendHistory::IndexBack(std::size_t i) const {
  const std::size_t capacity = times_.size();
  return next_ > i ? next_ - 1 - i : next_ + capacity - 1 - i;
}

std::optional<std::chrono::system_clock::time_point> TrendHistory::Newest() const {
  if (size_ == 0) return std::nullopt;
  return times_[IndexBack(0)];
}

std::chrono::system_clock::time_point TrendHistory::SpanEnd(
    std::chrono::system_clock::time_point end) const {
  // An end before the newest sample is moved up to it, so time_point::min() means a span ending at
  // the newest sample.
  return size_ == 0 ? end : std::max(end, times_[IndexBack(0)]);
}

// Counts the unbroken run of samples back from the newest that lie in the span, its start
// included: with a 60 s span, ages of 0, 30, 60 and 61 s count as 3. Callers reach them as
// IndexBack(0) to IndexBack(count - 1).
std::size_t TrendHistory::SpanCount(std::chrono::system_clock::time_point end) const {
  if (size_ == 0) return 0;
  const std::size_t capacity = times_.size();
  std::size_t k = IndexBack(0);
  const auto newest = times_[k];
  const auto oldest = SpanEnd(end) - span_;
  if (newest < oldest) return 0;
  std::size_t count = 1;
  while (count < size_) {
    k = k == 0 ? capacity - 1 : k - 1;
    const auto time = times_[k];
    // An earlier sample with a later time means the system clock was set back in between; the run
    // ends there.
    if (time < oldest || time > newest) break;
    ++count;
  }
  return count;
}

std::optional<TrendStats> TrendHistory::SpanStats() const {
  return SpanStats(std::chrono::system_clock::time_point::min());
}

std::optional<TrendStats> TrendHistory::SpanStats(std::chrono::system_clock::time_point end) const {
  if (size_ == 0) return std::nullopt;
  const std::size_t count = SpanCount(end);
  TrendStats stats;
  stats.count = count;
  stats.newest = times_[IndexBack(0)];
  stats.current = levels_[IndexBack(0)];
  // With samples in the ring but none in the span, newest and current are still filled in, while
  // the other statistics keep their initial values.
  if (count == 0) return stats;
  stats.lowest = stats.highest = stats.current;
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const float level = levels_[IndexBack(i)];
    stats.lowest = std::min(stats.lowest, level);
    stats.highest = std::max(stats.highest, level);
    sum += level;
  }
  stats.mean = sum / static_cast<double>(count);
  return stats;
}

void TrendHistory::Outline(std::size_t columns, std::vector<TrendPoint>& out) const {
  Outline(columns, out, std::chrono::system_clock::time_point::min());
}

void TrendHistory::Outline(std::size_t columns, std::vector<TrendPoint>& out,
                           std::chrono::system_clock::time_point end) const {
  out.clear();
  const std::size_t count = SpanCount(end);
  if (count == 0) return;
  columns = std::max<std::size_t>(columns, 1);
  // Thinning yields up to two points a column, so a line this short is copied whole, oldest first.
  if (count <= 2 * columns) {
    for (std::size_t i = count; i-- > 0;) {
      const std::size_t k = IndexBack(i);
      out.push_back({times_[k], levels_[k]});
    }
    return;
  }
  // Columns over the whole span, as the time axis shows it.
  const auto start = SpanEnd(end) - span_;
  const double perColumn = static_cast<double>(span_.count()) / static_cast<double>(columns);
  std::size_t column = columns;  // none yet
  std::size_t low = 0;
  std::size_t high = 0;
  // Ring positions are not in arrival order across the wrap: compare their age instead.
  auto before = [&](std::size_t a, std::size_t b) {
    const std::size_t capacity = times_.size();
    // Age counted from next_: with capacity 5 and next_ 2, position 4 gives 2 and position 1 gives
    // 4, so 4 came first.
    return (a + capacity - next_) % capacity < (b + capacity - next_) % capacity;
  };
  auto flush = [&] {
    if (column == columns) return;
    // The column's lowest and highest go out in order of arrival, so peaks survive and the line
    // does not run backwards. A column whose extremes are one sample gives one point.
    const std::size_t first = before(low, high) ? low : high;
    const std::size_t second = first == low ? high : low;
    out.push_back({times_[first], levels_[first]});
    if (second != first) out.push_back({times_[second], levels_[second]});
  };
  for (std::size_t i = count; i-- > 0;) {
    const std::size_t k = IndexBack(i);
    const double offset = std::chrono::duration<double, std::milli>(times_[k] - start).count();
    // A sample exactly at the span's end would land on `columns`, which is the "none yet" mark, so
    // it goes into the last column. The lower bound keeps a negative offset out of the unsigned
    // cast.
    const std::size_t c =
        std::min(columns - 1, static_cast<std::size_t>(std::max(0.0, offset / perColumn)));
    if (c != column) {
      flush();
      column = c;
      low = high = k;
      continue;
    }
    if (levels_[k] < levels_[low]) low = k;
    if (levels_[k] > levels_[high]) high = k;
  }
  // Only a change of column flushes inside the loop, so the last column still has to be written.
  flush();
}

}  // namespace kestrova
