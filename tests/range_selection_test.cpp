// The range buttons, the full-calibration check box and what FormatReading shows and publishes,
// through the real main window and a temporary store.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "calibration/cal_file.h"
#include "calibration/range_selection.h"
#include "measure/format_reading.h"
#include "support/app_fixture.h"
#include "ui/check_box_value.h"
#include "ui/status_light.h"

namespace kestrova::testing {
namespace {

// Names "Low,Mid,High,Top"; range r's count at table line k is r * 1000 + 10 k, so every column
// tells which range it came from.
QByteArray RangesFile(int tableLines = 94, int badLine = 0) {
  QByteArray text = "Low,Mid,High,Top\r\n";
  for (int k = 0; k < tableLines; ++k) {
    QByteArray fields[4];
    for (int r = 1; r <= 4; ++r) fields[r - 1] = QByteArray::number(r * 1000 + 10 * k);
    if (k + 2 == badLine) fields[3] = "n/a";
    text += fields[0] + " , " + fields[1] + " , " + fields[2] + " , " + fields[3] + "\r\n";
  }
  return text;
}

class RangeSelectionTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    WriteDefaultCalFile();
    // Range 2's quick line: 2519 at 0 dBm, 913 at -40 dBm; a count of 1700 is -20.4 dBm by it
    // and -42.5 dBm by the default table (200 + 40 k).
    StoreSetting("ZerodBmRange2", "2519");
    StoreSetting("Minus40dBmRange2", "913");
  }

  void ExpectShown(const char* dbm, const std::string& published) {
    EXPECT_EQ(Window().lblDBM->text(), QString::fromLatin1(dbm));
    EXPECT_EQ(Published("Reading"), published);
  }
};

TEST_F(RangeSelectionTest, RangeButtonActivatesItsLineAndReloadsItsColumnAndNames) {
  WriteWorkFile(QStringLiteral("ranges.cal"), RangesFile());
  StoreSetting("LastOpened", "ranges.cal");
  StoreSetting("ZerodBmRange3", "3000");
  StoreSetting("Minus40dBmRange3", "1000");
  MainWindow& window = Window();
  ASSERT_EQ(context_->state.CalTable[0], 2000.0f);  // start-up loads range 2

  QTest::mouseClick(window.cmdRange[3], Qt::LeftButton);

  const MeterState& state = context_->state;
  EXPECT_EQ(state.ActiveZero, 3000.0f);
  EXPECT_EQ(state.CountsPerDb, 50.0f);
  EXPECT_EQ(state.CalTable[0], 3000.0f);
  EXPECT_EQ(state.CalTable[93], 3930.0f);
  const QColor face = QApplication::palette().color(QPalette::Button);
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(PaintedFill(window.cmdRange[r]), r == 3 ? kGreen : face) << r;
  }
  const QStringList names{QStringLiteral("Low"), QStringLiteral("Mid"), QStringLiteral("High"),
                          QStringLiteral("Top")};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(window.cmdRange[r]->text(), names[r - 1]) << r;

  // The same button again reads the file again: an edit made meanwhile arrives.
  QByteArray edited = RangesFile();
  edited.replace("Low,Mid", "Low,Middle");
  edited.replace(" 3000 ", " 2990 ");
  WriteWorkFile(QStringLiteral("ranges.cal"), edited);
  QTest::mouseClick(window.cmdRange[3], Qt::LeftButton);
  EXPECT_EQ(state.CalTable[0], 2990.0f);
  EXPECT_EQ(window.cmdRange[2]->text(), QStringLiteral("Middle"));
  EXPECT_TRUE(prompter_.messages.empty());
}

struct BrokenFileCase {
  const char* title;
  bool removed;
  int tableLines;
  int badLine;  // a line whose range 4 count is no number
};

class RangeSelectionBrokenFileTest : public RangeSelectionTest,
                                     public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(RangeSelectionBrokenFileTest, OneMessageNamesTheFileAndTheTableStays) {
  const BrokenFileCase& c = GetParam();
  WriteWorkFile(QStringLiteral("ranges.cal"), RangesFile());
  StoreSetting("LastOpened", "ranges.cal");
  StoreSetting("ZerodBmRange4", "4000");
  MainWindow& window = Window();
  const CalTableArray before = context_->state.CalTable;

  if (c.removed) {
    ASSERT_TRUE(QFile::remove(WorkPath(QStringLiteral("ranges.cal"))));
  } else {
    WriteWorkFile(QStringLiteral("ranges.cal"), RangesFile(c.tableLines, c.badLine));
  }
  QTest::mouseClick(window.cmdRange[4], Qt::LeftButton);

  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_TRUE(prompter_.messages[0].text.contains(QStringLiteral("ranges.cal")))
      << prompter_.messages[0].text.toStdString();
  EXPECT_EQ(context_->state.CalTable, before);
  // The quick line and the highlight have switched all the same.
  EXPECT_EQ(context_->state.ActiveZero, 4000.0f);
  EXPECT_EQ(PaintedFill(window.cmdRange[4]), kGreen);

  // Repaired, the next click loads it.
  WriteWorkFile(QStringLiteral("ranges.cal"), RangesFile());
  QTest::mouseClick(window.cmdRange[4], Qt::LeftButton);
  EXPECT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(context_->state.CalTable[0], 4000.0f);
}

INSTANTIATE_TEST_SUITE_P(Cases, RangeSelectionBrokenFileTest,
                         ::testing::Values(BrokenFileCase{"Removed", true, 94, 0},
                                           BrokenFileCase{"CutShort", false, 50, 0},
                                           BrokenFileCase{"NoNumberInTheColumn", false, 94, 60}),
                         [](const ::testing::TestParamInfo<BrokenFileCase>& param) {
                           return param.param.title;
                         });

TEST_F(RangeSelectionTest, OnlyATickedBoxSelectsTheFullTable) {
  struct Case {
    int value;
    const char* dbm;
    std::string published;
  };
  const Case cases[] = {
      {0, "-20.4dBm", "-20.4"}, {1, "-42.5dBm", "-42.5"}, {2, "-20.4dBm", "-20.4"}};
  MainWindow& window = Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetCheckBoxValue(*window.chkFullCalibration, c.value);
    FormatReading(*context_, Window(), TheProgram().Published(), 1700.0f);
    ExpectShown(c.dbm, c.published);
  }
}

TEST_F(RangeSelectionTest, CountOfZeroOnTheFullTableChangesNothing) {
  MainWindow& window = Window();
  QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
  FormatReading(*context_, Window(), TheProgram().Published(), 1700.0f);
  ExpectShown("-42.5dBm", "-42.5");

  FormatReading(*context_, Window(), TheProgram().Published(), 0.0f);
  ExpectShown("-42.5dBm", "-42.5");

  // The quick line converts a 0 like any other count.
  QTest::mouseClick(window.chkFullCalibration, Qt::LeftButton);
  FormatReading(*context_, Window(), TheProgram().Published(), 0.0f);
  ExpectShown("-62.7dBm", "-62.7");
}

TEST_F(RangeSelectionTest, ZeroSlopeShowsNoNumberAndKeepsThePublishedReading) {
  // Equal points: the quick line of range 2 has no slope.
  StoreSetting("ZerodBmRange2", "1000");
  StoreSetting("Minus40dBmRange2", "1000");
  StoreSetting("ZerodBmRange1", "2519");
  StoreSetting("Minus40dBmRange1", "913");
  MainWindow& window = Window();
  ASSERT_TRUE(store_->WriteSetting("QelMeter", "Settings", "Reading", "7.5"));

  for (float count : {1500.0f, 1000.0f, 0.0f}) {
    FormatReading(*context_, Window(), TheProgram().Published(), count);
    ExpectShown("----dBm", "7.5");
  }

  // A range with a usable slope brings the numbers back.
  QTest::mouseClick(window.cmdRange[1], Qt::LeftButton);
  FormatReading(*context_, Window(), TheProgram().Published(), 1700.0f);
  ExpectShown("-20.4dBm", "-20.4");
}

}  // namespace
}  // namespace kestrova::testing
