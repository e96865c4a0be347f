// How often a recording takes a reading (every one, only when the level changes, or once every
// N seconds), its text in the setting "RecordInterval", and the pace that applies it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "measure/published_reading.h"

namespace kestrova {

struct RecordInterval {
  enum class Kind { EveryReading, LevelChanges, Seconds };
  Kind kind = Kind::EveryReading;
  int seconds = 1;  // for Kind::Seconds, 1 to kMaxRecordSeconds

  friend bool operator==(const RecordInterval&, const RecordInterval&) = default;
};

inline constexpr int kMaxRecordSeconds = 3600;

// "every", "changes", or a whole number of seconds from 1 to kMaxRecordSeconds. Anything else
// (an empty entry, a typing error) reads as every reading, which loses nothing.
RecordInterval ParseRecordInterval(std::string_view text);
std::string RecordIntervalText(const RecordInterval& interval);

// Decides, reading by reading, which go into the recording.
class RecordingPace final {
 public:
  explicit RecordingPace(RecordInterval interval = {}) : interval_(interval) {}

  // Whether `reading`, published at `now` (a steady clock), is recorded. The first one always
  // is. A change of level is a change of its published text, range or calibration, the
  // columns a reader compares. Once every N seconds keeps to its beat without drifting by the
  // loop's pace, and starts a new beat after a pause in the readings.
  bool Takes(const PublishedReading& reading, std::chrono::steady_clock::time_point now);
  // The next reading is taken, as at a recording's start.
  void Restart();

 private:
  struct Recorded {
    std::string levelText;
    int range = 0;
    bool fullCalibration = false;
  };

  RecordInterval interval_;
  std::optional<Recorded> last_;
  std::optional<std::chrono::steady_clock::time_point> due_;
};

}  // namespace kestrova
