// What the measurement loop and the calibration dialogs need of the meter's serial port: open it
// (again), close it, tell whether it is open, and hand over the text that waits at it.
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
  // The text waiting at the port as a yield begins is to reach the parser within it, and
  // serving the pending events once may end before the port has delivered it all: the yield
  // marks what waits before it serves the events, then takes the rest of the marked text
  // (serving only the port's own events, and never waiting for text that came later).
  virtual void MarkWaitingText() = 0;
  virtual void TakeMarkedText() = 0;
};

}  // namespace kestrova
