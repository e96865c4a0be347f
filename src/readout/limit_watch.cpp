// Where the level stands against the limits, with hysteresis.
#include "readout/limit_watch.h"

namespace kestrova {

// Judges levels one at a time against optional limits; the state kept from the previous level
// decides whether the hysteresis applies.
void LimitWatch::SetLimits(const LimitSettings& limits) {
  limits_ = limits;
  state_ = LimitState::None;
}

LimitState LimitWatch::Follow(double dbm) {
  if (!limits_.Any()) return state_ = LimitState::None;
  const bool above = limits_.high && dbm > *limits_.high;
  const bool below = limits_.low && dbm < *limits_.low;
  if (above) {
    state_ = LimitState::High;
  } else if (below) {
    state_ = LimitState::Low;
  } else if (state_ == LimitState::High) {
    // With an upper limit of 10 and a hysteresis of 0.5, 9.7 stays High and 9.4 passes. The limit
    // is set here, since High needs one and SetLimits clears the state.
    if (dbm < *limits_.high - limits_.hysteresis) state_ = LimitState::Pass;
  } else if (state_ == LimitState::Low) {
    if (dbm > *limits_.low + limits_.hysteresis) state_ = LimitState::Pass;
  } else {
    state_ = LimitState::Pass;
  }
  return state_;
}

bool IsLimitCrossing(LimitState before, LimitState after) {
  if (before == after || after == LimitState::None) return false;
  if (after == LimitState::Pass) return before == LimitState::Low || before == LimitState::High;
  return true;
}

}  // namespace kestrova
