// A pseudo-terminal pair for tests: the program opens the device path as its meter's serial
// port; the test writes the meter's bytes to the master side in the pieces it chooses.
#pragma once

#include <string>
#include <string_view>

namespace kestrova::testing {

class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool IsOpen() const { return master_ >= 0; }
  // The device to point a COM number at (for example /dev/pts/7).
  const std::string& DevicePath() const { return devicePath_; }
  // Writes bytes as the meter would; returns false when they could not all be written.
  bool Write(std::string_view bytes);
  // True while process `pid` (0: this process) holds the device open, not counting this
  // object's own handle: the program's serial port is open.
  bool HeldOpenBy(int pid = 0) const;

 private:
  int master_ = -1;
  int keepAlive_ = -1;  // our own handle on the device side, so writes never see a hang-up
  std::string devicePath_;
};

}  // namespace kestrova::testing
