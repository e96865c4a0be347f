// What the program tells a user of a COM port beyond its number: the menu caption that marks a
// port this PC has, and the line naming why a port could not be opened.
#include "meter/port_report.h"

#include <algorithm>
#include <cctype>

namespace kestrova {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::toupper(x) == std::toupper(y);
         });
}

std::string PortName(int portNumber) { return "COM" + std::to_string(portNumber); }

}  // namespace

std::string ComPortCaption(int portNumber, const std::vector<PresentPort>& present) {
  const std::string name = PortName(portNumber);
  for (const PresentPort& port : present) {
    if (!SameName(port.name, name)) continue;
    return name + " (" + (port.description.empty() ? "present" : port.description) + ")";
  }
  return name;
}

std::string PortFaultLine(int portNumber, PortFault fault, const std::string& systemText) {
  const std::string name = PortName(portNumber);
  switch (fault) {
    case PortFault::Missing:
      return name + " does not exist on this PC.";
    case PortFault::InUse:
      return name + " is in use by another program.";
    case PortFault::Denied:
      // What Windows answers for a port that another program holds open, too.
      return "Access to " + name + " was denied: another program may have it open.";
    case PortFault::Other:
      break;
  }
  return systemText.empty() ? std::string() : name + " could not be opened: " + systemText;
}

}  // namespace kestrova
