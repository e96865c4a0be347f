// What the measurement loop and the calibration dialogs need of the meter's serial port: open it
// (again), close it, tell whether it is open, and hand over the text it has ready.
#pragma once

namespace kestrova {

class MeterPort {
 public:
  virtual ~MeterPort() = default;

  // (Re)opens the port on the chosen COM number; an open port is closed first, so whatever
  // waited in its receive buffer is gone. Callers read PortOpen() afterwards.
  virtual void OpenMeterPort() = 0;
  // Closes the port if it is open.
  virtual void CloseMeterPort() = 0;
  virtual bool PortOpen() const = 0;
  // Passes on, now and without waiting for more, the text the port has ready: serving the
  // pending events once may end before the port has delivered all that waited.
  virtual void TakeReadyText() = 0;
};

}  // namespace kestrova
