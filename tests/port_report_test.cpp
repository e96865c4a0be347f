// What the program tells of a COM port beyond its number: the menu caption marking a port the
// system lists (any case of its name, with or without the system's description), and the line
// naming why a port would not open.
#include "meter/port_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

TEST(ComPortCaption, MarksOnlyThePortsTheSystemLists) {
  const std::vector<PresentPort> present = {{"COM3", "USB Serial Port"},
                                            {"com5", ""},
                                            {"COM12", "Prolific USB-to-Serial Comm Port"},
                                            {"COM1X", "not a port of the menu"}};
  struct Case {
    int port;
    std::string caption;
  };
  const Case cases[] = {
      {3, "COM3 (USB Serial Port)"},
      {5, "COM5 (present)"},
      {12, "COM12 (Prolific USB-to-Serial Comm Port)"},
      {1, "COM1"},  // listed names that begin like it are other ports
      {13, "COM13"},
      {16, "COM16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(ComPortCaption(c.port, present), c.caption);
  }
  EXPECT_EQ(ComPortCaption(3, {}), "COM3");
}

TEST(PortFaultLine, NamesWhatFailed) {
  struct Case {
    int port;
    PortFault fault;
    std::string systemText;
    std::string line;
  };
  const Case cases[] = {
      {3, PortFault::Missing, "", "COM3 does not exist on this PC."},
      {12, PortFault::InUse, "", "COM12 is in use by another program."},
      {5, PortFault::Denied, "", "Access to COM5 was denied: another program may have it open."},
      {7, PortFault::Other, "The device is not ready.",
       "COM7 could not be opened: The device is not ready."},
      {7, PortFault::Other, "", ""},  // nothing more to say than the message says already
      {3, PortFault::Missing, "ignored", "COM3 does not exist on this PC."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(PortFaultLine(c.port, c.fault, c.systemText), c.line);
  }
}

}  // namespace
}  // namespace kestrova
