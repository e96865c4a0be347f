// Conversion of a count into dBm by the quick line or the full table, and the nine-pass
// smoothing of the measurement loop.
#include "measure/reading_conversion.h"

#include <cmath>
#include <limits>

#include "base/number_text.h"

namespace kestrova {

namespace {

constexpr int kLastTableIndex = kCalTableSize - 1;

// A level beyond the float's range (or NaN) is no level: nothing shown, nothing published.
std::optional<float> FiniteLevel(double level) {
  if (!(std::fabs(level) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(level);
}

}  // namespace

float QuickLineSlope(float zeroReading, float minus40Reading) {
  return static_cast<float>((static_cast<double>(zeroReading) - minus40Reading) / 40.0);
}

std::optional<float> FullTableLevel(float reading, const CalTableArray& table) {
  if (reading == 0.0f) return std::nullopt;

  // Index 0 is never compared: a count at or below table[1] falls on the first segment.
  int i = 1;
  bool exactHit = false;
  for (; i <= kLastTableIndex; ++i) {
    if (reading == table[i]) {
      exactHit = true;
      break;
    }
    if (reading < table[i]) break;
  }
  if (i > kLastTableIndex) i = kLastTableIndex;
  if (exactHit) return static_cast<float>(i + kCalTableLowestDbm);

  const float lower = table[i - 1];
  const float upper = table[i];
  float span = upper - lower;
  // A flat or falling segment counts as one count per dB, which also keeps the division safe.
  if (span < 1.0f) span = 1.0f;
  const float offset = reading - lower;
  const double level =
      static_cast<double>(offset) / span + static_cast<double>(i - 1 + kCalTableLowestDbm);
  return FiniteLevel(level);
}

std::optional<float> QuickLineLevel(float reading, float activeZero, float countsPerDb) {
  if (countsPerDb == 0.0f) return std::nullopt;
  const float difference = std::fabs(activeZero - reading);
  const std::optional<float> level = FiniteLevel(static_cast<double>(difference) / countsPerDb);
  if (!level) return std::nullopt;
  return reading < activeZero ? -*level : *level;
}

void PushHistory(HistoryArray& history, float current) {
  for (int k = kHistorySize - 1; k > 0; --k) history[k] = history[k - 1];
  history[0] = current;
}

std::optional<float> SmoothedReading(const HistoryArray& history) {
  // Oldest first, all in double: no rounding to float between the additions.
  double sum = 0.0;
  for (int k = kHistorySize - 1; k >= 0; --k) sum += history[k];
  const std::optional<std::int32_t> average = RoundedAverage(sum, kHistorySize);
  if (!average) return std::nullopt;
  return static_cast<float>(*average);
}

}  // namespace kestrova
