// One sample of the live reading, as the calibration averages take them from the measurement.
#pragma once

namespace kestrova {

class ReadingSampler {
 public:
  virtual ~ReadingSampler() = default;
  // Serves pending events once, then copies LastRawReading into CurrentReading.
  virtual void TakeReading() = 0;
};

}  // namespace kestrova
