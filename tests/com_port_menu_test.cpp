// The "COM port" menu: the tick restored at start-up, choosing a port, and the device each
// item opens, through the real main window and a temporary store.
#include <string>

#include <QAction>
#include <QMenu>

#include <vector>

#include "calibration/cal_file.h"
#include "meter/com_port_menu.h"
#include "meter/port_report.h"
#include "support/app_fixture.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace kestrova::testing {
namespace {

class ComPortMenuTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    WriteDefaultCalFile();
  }

  // The number of the one ticked item; 0 when none or more than one is ticked.
  int Ticked() {
    int ticked = 0;
    for (int n = 1; n <= 16; ++n) {
      if (!Window().mnuCOM[n]->isChecked()) continue;
      if (ticked != 0) return 0;
      ticked = n;
    }
    return ticked;
  }
};

struct StoredPortCase {
  const char* stored;
  int ticked;
  int portNumber;  // CommPortNumber after start-up: the stored number, unchanged
};

class StoredPortTest : public ComPortMenuTest,
                       public ::testing::WithParamInterface<StoredPortCase> {};

TEST_P(StoredPortTest, StartUpTicksTheStoredPort) {
  StoreSetting("CommPort", GetParam().stored);
  Window();
  EXPECT_EQ(Ticked(), GetParam().ticked);
  EXPECT_EQ(context_->state.CommPortNumber, GetParam().portNumber);
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredPortTest,
                         ::testing::Values(StoredPortCase{"5", 5, 5}, StoredPortCase{"15", 15, 15},
                                           StoredPortCase{"16", 16, 16}, StoredPortCase{"0", 16, 0},
                                           StoredPortCase{"17", 16, 17},
                                           StoredPortCase{"-1", 16, -1}));

TEST_F(ComPortMenuTest, ChoosingAnItemStoresItAndMovesTheTick) {
  MainWindow& window = Window();
  ASSERT_EQ(Ticked(), 1);

  window.mnuCOM[7]->trigger();
  EXPECT_EQ(Ticked(), 7);
  EXPECT_EQ(context_->state.CommPortNumber, 7);
  EXPECT_EQ(Setting("CommPort"), "7");

  window.mnuCOM[16]->trigger();
  EXPECT_EQ(Ticked(), 16);
  EXPECT_EQ(Setting("CommPort"), "16");
}

TEST_F(ComPortMenuTest, ChoosingTheTickedItemKeepsItTickedAndStoresItAgain) {
  StoreSetting("CommPort", "5");
  MainWindow& window = Window();
  StoreSetting("CommPort", "9");  // changed behind the program's back

  window.mnuCOM[5]->trigger();
  EXPECT_EQ(Ticked(), 5);
  EXPECT_EQ(Setting("CommPort"), "5");
}

TEST_F(ComPortMenuTest, EachItemTellsTheDeviceItOpens) {
  PointComAt(3, "/tmp/meter-sim-tty");
  StoreSetting("PortCOM4", "/dev/ttyUSB0");
  MainWindow& window = Window();

  // What the menu sends just before it shows. (Popping it up for real brings a pointing device
  // into being, which the test process's QApplication cannot tear down at exit.)
  emit window.mnuComPort->aboutToShow();
  EXPECT_EQ(window.mnuCOM[1]->statusTip(), QStringLiteral("Opens /dev/ttyS0"));
  EXPECT_EQ(window.mnuCOM[3]->statusTip(), QStringLiteral("Opens /tmp/meter-sim-tty"));
  EXPECT_EQ(window.mnuCOM[4]->statusTip(), QStringLiteral("Opens /dev/ttyUSB0"));
  EXPECT_EQ(window.mnuCOM[16]->statusTip(), QStringLiteral("Opens /dev/ttyS15"));

  // Worked out again each time the menu opens.
  PointComAt(1, "/tmp/other-tty");
  emit window.mnuComPort->aboutToShow();
  EXPECT_EQ(window.mnuCOM[1]->statusTip(), QStringLiteral("Opens /tmp/other-tty"));

  // The window has no status bar: the menu shows the tips itself.
  EXPECT_TRUE(window.mnuComPort->toolTipsVisible());
  for (const int n : {1, 3, 4, 16}) {
    EXPECT_EQ(window.mnuCOM[n]->toolTip(), window.mnuCOM[n]->statusTip()) << n;
  }
}

TEST_F(ComPortMenuTest, ThePortsThisPcHasAreMarkedEachTimeTheMenuOpens) {
  MainWindow& window = Window();
  std::vector<PresentPort> present = {
      {"COM3", "USB Serial Port"}, {"com7", ""}, {"COM9", "Ports & Co. adapter"}};
  TheProgram().ComPorts().presentPorts = [&present] { return present; };

  emit window.mnuComPort->aboutToShow();
  EXPECT_EQ(window.mnuCOM[3]->text(), QStringLiteral("COM3 (USB Serial Port)"));
  EXPECT_EQ(window.mnuCOM[7]->text(), QStringLiteral("COM7 (present)"));
  // Shown as the system wrote it, with no access key made of its "&".
  EXPECT_EQ(window.mnuCOM[9]->text(), QStringLiteral("COM9 (Ports && Co. adapter)"));
  EXPECT_EQ(window.mnuCOM[1]->text(), QStringLiteral("COM1"));
  EXPECT_EQ(window.mnuCOM[16]->text(), QStringLiteral("COM16"));

  // An adapter pulled out since: its item is plain again at the next opening.
  present.erase(present.begin());
  emit window.mnuComPort->aboutToShow();
  EXPECT_EQ(window.mnuCOM[3]->text(), QStringLiteral("COM3"));
  EXPECT_EQ(window.mnuCOM[7]->text(), QStringLiteral("COM7 (present)"));
  // The items keep their names and their order, whatever they show.
  for (int n = 1; n <= 16; ++n) {
    EXPECT_EQ(window.mnuCOM[n]->objectName(), QStringLiteral("mnuCOM") + QString::number(n));
    EXPECT_EQ(window.mnuComPort->actions().value(n - 1), window.mnuCOM[n]);
  }
}

}  // namespace
}  // namespace kestrova::testing
