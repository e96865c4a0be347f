// The recording interval's text and the pace that applies it.
#include "record/record_interval.h"

#include "base/number_text.h"

namespace kestrova {

// Converts the recording interval to and from its setting text, and applies it to the readings as
// they come. Text that fails the checks becomes the default interval, so a caller gets a usable
// value from any input. The pace remembers what it last took, or when the next reading is due, and
// moves that memory only when it takes a reading.
RecordInterval ParseRecordInterval(std::string_view text) {
  if (text == "changes") return {RecordInterval::Kind::LevelChanges};
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != text.npos) {
    return {};
  }
  // One to four digits are left here, so the number fits and std::stoi finds nothing to reject; 0
  // and 3601 still fail the range check.
  const int seconds = std::stoi(std::string(text));
  if (seconds < 1 || seconds > kMaxRecordSeconds) return {};
  return {RecordInterval::Kind::Seconds, seconds};
}

std::string RecordIntervalText(const RecordInterval& interval) {
  switch (interval.kind) {
    case RecordInterval::Kind::LevelChanges:
      return "changes";
    case RecordInterval::Kind::Seconds:
      return IntegerToText(interval.seconds);
    case RecordInterval::Kind::EveryReading:
      break;
  }
  return "every";
}

bool RecordingPace::Takes(const PublishedReading& reading,
                          std::chrono::steady_clock::time_point now) {
  switch (interval_.kind) {
    case RecordInterval::Kind::EveryReading:
      return true;
    case RecordInterval::Kind::LevelChanges: {
      if (last_ && last_->levelText == reading.levelText && last_->range == reading.range &&
          last_->fullCalibration == reading.fullCalibration) {
        return false;
      }
      last_ = Recorded{reading.levelText, reading.range, reading.fullCalibration};
      return true;
    }
    case RecordInterval::Kind::Seconds: {
      if (due_ && now < *due_) return false;
      // With 5 seconds and a first reading at 0, the next is due at 5. One at 5.3 moves that to
      // 10, not 10.3; one at 17 finds 15 already past and sets 22.
      const std::chrono::seconds beat(interval_.seconds);
      // On the beat while the readings keep coming; a new beat from now after a pause.
      due_ = (due_ && now < *due_ + beat) ? *due_ + beat : now + beat;
      return true;
    }
  }
  return true;
}

void RecordingPace::Restart() {
  last_.reset();
  due_.reset();
}

}  // namespace kestrova
