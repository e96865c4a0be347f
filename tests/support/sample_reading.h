// A published reading made up for a test: the count, the level and its "#0.0" text, the range
// and the calibration, stamped now. Plain C++, for any suite.
#pragma once

#include <chrono>

#include "base/number_text.h"
#include "measure/published_reading.h"

namespace kestrova::testing {

inline PublishedReading Reading(float count, float level, int range = 2, bool full = false) {
  PublishedReading reading;
  reading.time = std::chrono::system_clock::now();
  reading.rawCount = count;
  reading.levelDbm = level;
  reading.levelText = ApplyNumberPattern(level, NumberPattern::Level);
  reading.range = range;
  reading.fullCalibration = full;
  return reading;
}

}  // namespace kestrova::testing
