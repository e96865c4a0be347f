// One reading as the measurement loop publishes it as "Reading": plain data for the parts that
// follow the readings (the recorder, the trend window, the readout). No Qt.
#pragma once

#include <chrono>
#include <string>

namespace kestrova {

// Where a level stands against the user's limits: no limit set, inside, below, above.
enum class LimitState { None, Pass, Low, High };

// "pass", "low", "high", and "" when no limit is set: the words the recording and the network
// carry.
inline const char* LimitStateText(LimitState state) {
  switch (state) {
    case LimitState::Pass:
      return "pass";
    case LimitState::Low:
      return "low";
    case LimitState::High:
      return "high";
    case LimitState::None:
      break;
  }
  return "";
}

struct PublishedReading {
  std::chrono::system_clock::time_point time;  // when it was published
  float rawCount = 0.0f;                       // the count that was converted
  float levelDbm = 0.0f;         // the level, the offset added, before the "#0.0" rounding
  std::string levelText;         // the published text ("#0.0", user's separator)
  int range = 1;                 // the active range, 1 to 4
  bool fullCalibration = false;  // converted by the full table, else the quick line
  float offsetDb = 0.0f;         // the active range's offset, already in levelDbm
  // Whether all nine counts behind the smoothed level arrived from the meter. The first passes
  // after start-up smooth over the zeros the history starts with, and a meter that never sent
  // anything gives a level of a count of 0: "Reading" shows them, nothing else takes them.
  bool real = true;
  LimitState limit = LimitState::None;  // set by the readout before the recording sees it
};

}  // namespace kestrova
