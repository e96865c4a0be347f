// What the program tells a user of a COM port beyond its number: the menu caption that marks a
// port this PC has, and the line naming why a port could not be opened.
#pragma once

#include <string>
#include <vector>

namespace kestrova {

// A serial port the system lists, with the system's description of it (may be empty).
struct PresentPort {
  std::string name;  // "COM3"
  std::string description;
};

// "COM<n>", marked when the system lists that port: "COM3 (USB Serial Port)", or
// "COM3 (present)" when the system describes it no further.
std::string ComPortCaption(int portNumber, const std::vector<PresentPort>& present);

// Why the system would not open a port.
enum class PortFault { Missing, InUse, Denied, Other };

// The line the open-failure message ends with. For Other, `systemText` is the system's own
// description of the failure; without one there is no line to add (empty).
std::string PortFaultLine(int portNumber, PortFault fault, const std::string& systemText = {});

}  // namespace kestrova
