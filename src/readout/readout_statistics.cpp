// Statistics of the levels since the last reset, kept as running sums.
#include "readout/readout_statistics.h"

#include <algorithm>
#include <cmath>

#include "readout/readout_units.h"

namespace kestrova {

// Keeps running sums instead of the levels themselves. Power is averaged in milliwatts, while the
// spread is taken around a separate dBm mean by Welford's method: 10 then 14 give a mean of 12 and
// squares of 4 * 2 = 8.
void ReadoutStatistics::Add(double dbm) {
  ++count_;
  if (count_ == 1) {
    lowest_ = highest_ = dbm;
  } else {
    lowest_ = std::min(lowest_, dbm);
    highest_ = std::max(highest_, dbm);
  }
  milliwattSum_ += DbmToMilliwatts(dbm);
  const double delta = dbm - meanDbm_;
  meanDbm_ += delta / static_cast<double>(count_);
  squares_ += delta * (dbm - meanDbm_);
}

void ReadoutStatistics::Reset() { *this = ReadoutStatistics(); }

std::optional<double> ReadoutStatistics::LowestDbm() const {
  if (count_ == 0) return std::nullopt;
  return lowest_;
}

std::optional<double> ReadoutStatistics::HighestDbm() const {
  if (count_ == 0) return std::nullopt;
  return highest_;
}

std::optional<double> ReadoutStatistics::MeanMilliwatts() const {
  if (count_ == 0) return std::nullopt;
  return milliwattSum_ / static_cast<double>(count_);
}

std::optional<double> ReadoutStatistics::MeanDbm() const {
  const std::optional<double> mean = MeanMilliwatts();
  if (!mean) return std::nullopt;
  // Levels of 0 and 10 dBm average (1 + 10) / 2 = 5.5 mW, about 7.4 dBm, not 5.
  return MilliwattsToDbm(*mean);
}

std::optional<double> ReadoutStatistics::StdDevDb() const {
  if (count_ < 2) return std::nullopt;
  // Divides by one less than the count, hence the two levels needed.
  return std::sqrt(std::max(0.0, squares_) / static_cast<double>(count_ - 1));
}

}  // namespace kestrova
