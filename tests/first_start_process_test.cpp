// The first Start after the program starts, as a user meets it: the meter already sending when
// the program starts, one click on Start. The count that waited at the port during Start's
// settling reaches the first pass: the light is green from the first pass on, the no-reading
// text never shows, and the measurement goes on.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "support/app_fixture.h"
#include "support/meter_simulator.h"
#include "support/program_process.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

struct SendingCase {
  const char* title;
  QStringList options;  // how the simulator sends its constant 1700
};

class FirstStartProcessTest : public ::testing::TestWithParam<SendingCase> {};

TEST_P(FirstStartProcessTest, TheFirstPassFindsTheCountThatWaited) {
  EnsureApplication();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  // A count of 1700 is -20.4 dBm by this quick line.
  folders.StoreSetting("ZerodBmRange2", "2519");
  folders.StoreSetting("Minus40dBmRange2", "913");

  MeterSimulator meter(QStringList{QStringLiteral("--stay"), QStringLiteral("--quiet"),
                                   QStringLiteral("--count"), QStringLiteral("1700"),
                                   QStringLiteral("--noise"), QStringLiteral("0")} +
                       GetParam().options);
  const QString device = meter.Device();
  ASSERT_FALSE(device.isEmpty());
  std::this_thread::sleep_for(200ms);

  QProcess program;
  ASSERT_TRUE(folders.Start(program,
                            {QStringLiteral("--start"), QStringLiteral("--print-boxes"),
                             QStringLiteral("--print-status")},
                            {QStringLiteral("KESTROVA_COM1=") + device}));
  // The first run's smoothing climbs from zeros over nine passes to the level.
  EXPECT_TRUE(WaitFor([&] { return folders.Published("Reading") == "-20.4"; }, 5s))
      << "Reading: " << folders.Published("Reading");
  // Still measuring: the first Start did not end after one pass.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(folders.Published("Active"), "Y");

  program.terminate();
  ASSERT_TRUE(program.waitForFinished(5000));
  EXPECT_EQ(program.exitCode(), 0);
  const QString output = QString::fromUtf8(program.readAllStandardOutput());
  EXPECT_TRUE(output.contains(QStringLiteral("STATUS OK\n"))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("No reading received"))) << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("MESSAGE"))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Meters, FirstStartProcessTest,
    ::testing::Values(SendingCase{"HundredLinesASecond", {}},
                      SendingCase{"TwentyLinesASecond",
                                  {QStringLiteral("--rate"), QStringLiteral("20")}},
                      SendingCase{"LinesInSmallPieces",
                                  {QStringLiteral("--chunk"), QStringLiteral("3"),
                                   QStringLiteral("--gap"), QStringLiteral("1")}}),
    [](const ::testing::TestParamInfo<SendingCase>& param) {
      return std::string(param.param.title);
    });

}  // namespace
}  // namespace kestrova::testing
