// Statistics of the levels since the last reset: lowest, highest, the mean of the power, the
// standard deviation in dB and the count. Constant time and memory per level; no Qt.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrova {

class ReadoutStatistics final {
 public:
  void Add(double dbm);
  void Reset();

  std::uint64_t Count() const { return count_; }
  // Each empty while no level has been added.
  std::optional<double> LowestDbm() const;
  std::optional<double> HighestDbm() const;
  // The mean of the power, in mW: what a thermal sensor would read over the same time. The mean
  // of the dBm values lies below it by an amount that grows with the spread.
  std::optional<double> MeanMilliwatts() const;
  std::optional<double> MeanDbm() const;  // of the power, in dBm
  // The sample standard deviation (n - 1) of the levels in dB; empty below two levels.
  std::optional<double> StdDevDb() const;

 private:
  std::uint64_t count_ = 0;
  double lowest_ = 0.0;
  double highest_ = 0.0;
  double milliwattSum_ = 0.0;
  // Welford's running mean and sum of squared deviations: no cancellation over long runs.
  double meanDbm_ = 0.0;
  double squares_ = 0.0;
};

}  // namespace kestrova
