// One reading as the measurement loop publishes it as "Reading": plain data for the parts that
// follow the readings (the recorder, the trend window). No Qt.
#pragma once

#include <chrono>
#include <string>

namespace kestrova {

struct PublishedReading {
  std::chrono::system_clock::time_point time;  // when it was published
  float rawCount = 0.0f;                       // the count that was converted
  float levelDbm = 0.0f;                       // the level, before the "#0.0" rounding
  std::string levelText;                       // the published text ("#0.0", user's separator)
  int range = 1;                               // the active range, 1 to 4
  bool fullCalibration = false;                // converted by the full table, else the quick line
};

}  // namespace kestrova
