// Where the level stands against a lower and an upper limit, with a hysteresis so that a level
// sitting on a limit does not flicker between two states. No Qt.
#pragma once

#include <optional>

#include "measure/published_reading.h"

namespace kestrova {

struct LimitSettings {
  std::optional<double> low;   // dBm; empty: no lower limit
  std::optional<double> high;  // dBm; empty: no upper limit
  double hysteresis = 0.5;     // dB a level must come back inside before it passes again

  bool Any() const { return low || high; }
};

class LimitWatch final {
 public:
  // The next level is judged afresh, as the first one.
  void SetLimits(const LimitSettings& limits);
  const LimitSettings& Limits() const { return limits_; }

  // A level is above the upper limit when it lies above it, below the lower when it lies below
  // it; once outside, it passes again only when it is back inside by more than the hysteresis.
  // Returns the new state.
  LimitState Follow(double dbm);
  LimitState State() const { return state_; }

 private:
  LimitSettings limits_;
  LimitState state_ = LimitState::None;  // None also until a level is judged
};

// Whether going from `before` to `after` is a crossing worth telling the user about: into LOW or
// HIGH, or back to PASS from them (not the first PASS, nor the limits being turned off).
bool IsLimitCrossing(LimitState before, LimitState after);

}  // namespace kestrova
