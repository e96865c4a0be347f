// The quick calibration dialog and its 32-sample average, through the real dialog, its buttons
// and a pseudo-terminal as the meter on COM1.
#include <functional>
#include <string>
#include <vector>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/startup.h"
#include "calibration/averaging.h"
#include "calibration/quick_calibration_dialog.h"
#include "calibration/range_selection.h"
#include "meter/serial_link.h"
#include "support/access_key.h"
#include "support/app_fixture.h"
#include "support/count_arrival.h"
#include "support/pseudo_terminal.h"
#include "ui/status_light.h"
#include "ui/twips.h"

namespace kestrova::testing {
namespace {

// The tests compare this text with both the prompt and the main window's status line, character
// for character.
const QString kNoReading =
    QStringLiteral("No reading received - please check the power meter is turned on.");

// The number goes in directly after the word, with no space: RangeMessage(2) starts "The Range2
// calibration".
QString RangeMessage(int range) {
  return QStringLiteral("The Range%1 calibration for 0dBm is not greater than the -40dBm setting.")
      .arg(range);
}

// A calibration file whose four columns differ: range r holds 1000 r + 10 k at line k + 2.
QByteArray DistinctColumnsFile() {
  QByteArray text = "Range 1,Range 2,Range 3,Range 4\r\n";
  for (int k = 0; k < kCalTableSize; ++k) {
    QByteArrayList fields;
    for (int r = 1; r <= kRangeCount; ++r) fields << QByteArray::number(1000 * r + 10 * k);
    text += fields.join(',') + "\r\n";
  }
  return text;
}

// The same formula as DistinctColumnsFile, and the two must change together: ColumnCount(3, 5) is
// 3050.
float ColumnCount(int range, int k) { return static_cast<float>(1000 * range + 10 * k); }

// Gives each test a main window whose COM1 leads to a pseudo-terminal. A test opens the dialog
// with Dialog(), sends counts with MeterSends() or plants them with FeedSamples(), clicks, and
// then looks at the state, the settings and the recorded prompts.
class QuickCalibrationTest : public AppFixture {
 protected:
  // COM1 and the calibration file are in place before the first Window() call, so that start-up
  // finds both. The check for no messages lets the tests count prompts from zero. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    AppFixture::SetUp();
    ASSERT_TRUE(meter_.IsOpen());
    PointComAt(1, meter_.DevicePath());
    WriteWorkFile(QStringLiteral("Default.cal"), DistinctColumnsFile());
    Window();
    ASSERT_TRUE(prompter_.messages.empty()) << prompter_.Texts().join(u'|').toStdString();
  }

  // The hook goes first: its step may hold references to locals of the test body, which are gone
  // by now. The dialog goes before the fixture takes down the main window that owns it. If a test
  // opened no dialog, or it is already destroyed, the pointer is null and the delete does nothing.
  void TearDown() override {
    QObject::disconnect(yieldHook_);
    delete dialog_.data();
    AppFixture::TearDown();
  }

  // The dialog shown (not modally), as its Load has opened the port.
  QuickCalibrationDialog& Dialog() {
    // An earlier dialog is not deleted here, only forgotten by dialog_. Tests that open a second
    // one delete the first themselves, or it would live on as a child of the main window.
    dialog_ = new QuickCalibrationDialog(*context_, TheProgram().Tools(), &Window());
    dialog_->show();
    return *dialog_;
  }

  // The click is delivered synchronously. An average runs inside the button's handler, so all its
  // yields are over when this returns.
  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Runs `step(n)` at the start of each yield while the dialog samples: n = 0 is the average's
  // own yield, 1..32 the yields of the 32 TakeReading calls. The event dispatcher announces
  // every processEvents() with awake() before it serves anything.
  void OnEachSamplingYield(std::function<void(int)> step) {
    // The previous hook is dropped so that one yield is not counted twice. Counting restarts here
    // and not at each average: a second average under the same hook would go on from 33.
    QObject::disconnect(yieldHook_);
    yield_ = 0;
    yieldHook_ = QObject::connect(QAbstractEventDispatcher::instance(),
                                  &QAbstractEventDispatcher::awake, [this, step] {
                                    // Events served while the dialog is not sampling, as when it
                                    // is shown or a count is awaited, leave the number alone. The
                                    // step gets the number before the increment, so yield_ stands
                                    // at 33 after one whole average, numbers 0 to 32.
                                    if (dialog_ != nullptr && dialog_->Sampling()) step(yield_++);
                                  });
  }

  // Sample n (1..32) reads samples[n - 1]: the meter's last count as each TakeReading sees it.
  void FeedSamples(std::vector<float> samples) {
    // Yield 0 comes before the first sample and is skipped; yield 1 plants samples[0] and yield 32
    // samples[31]. The vector is captured by value because the hook outlives this call. The counts
    // go straight into the state, past the port, so the test must first let a real count arrive or
    // the dialog reports no reading.
    OnEachSamplingYield([this, samples](int n) {
      if (n >= 1 && n <= static_cast<int>(samples.size())) {
        context_->state.LastRawReading = samples[static_cast<std::size_t>(n - 1)];
      }
    });
  }

  bool PortOpen() { return Serial().PortOpen(); }

  // The meter sends `count` through the port the dialog opened.
  void MeterSends(int count) { ASSERT_TRUE(CountArrives(meter_, context_->state, count)) << count; }

  PseudoTerminal meter_;
  // Turns null by itself when the dialog is destroyed, also when its parent destroys it, which the
  // yield hook and TearDown rely on.
  QPointer<QuickCalibrationDialog> dialog_;
  QMetaObject::Connection yieldHook_;
  // The number the next sampling yield will get, and so the count of yields since the hook was
  // set.
  int yield_ = 0;
};

TEST_F(QuickCalibrationTest, ShowsTheDesignedDialogCentredOnTheMainWindow) {
  // The main window has to be in its place before the dialog opens, as the dialog's position is
  // measured against it below.
  Window().ShowCentred();
  QuickCalibrationDialog& dialog = Dialog();

  EXPECT_EQ(dialog.objectName(), QStringLiteral("Form2"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Quick Calibration"));
  EXPECT_EQ(dialog.size(), QSize(TwipsToPixels(7545), TwipsToPixels(2025)));
  // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
  const Qt::WindowFlags flags = dialog.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
  EXPECT_EQ(dialog.parentWidget(), &Window());  // an owned dialog: no task bar entry
  // Centred to the pixel that halving the sizes allows.
  const QPoint offCentre = dialog.frameGeometry().center() - Window().frameGeometry().center();
  // The length is the sum of both axes, so 2 allows one pixel off in each direction.
  EXPECT_LE(offCentre.manhattanLength(), 2) << offCentre.x() << "," << offCentre.y();

  // One expected control. The rectangle is relative to the named parent, as geometry() is, so the
  // controls in Frame1 are measured from the frame and not from the dialog.
  struct Control {
    const char* name;
    const char* parent;
    const char* caption;
    QRect twips;
  };
  const Control controls[] = {
      {"Frame1", "Form2", "Calibration", {60, 30, 5985, 1485}},
      {"Label4", "Frame1", "Range1", {480, 270, 615, 255}},
      {"Label5", "Frame1", "Range 2", {1890, 270, 615, 255}},
      {"Label6", "Frame1", "Range 3", {3420, 270, 615, 255}},
      {"Label1", "Frame1", "Range 4", {4920, 270, 615, 255}},
      {"cmdCal0dBRange1", "Frame1", "Cal &0dB", {180, 570, 1125, 315}},
      {"cmdCalMinus40dBRange1", "Frame1", "Cal -&40dB", {180, 1020, 1125, 315}},
      {"cmdCal0dBRange2", "Frame1", "Cal &0dB", {1650, 570, 1125, 315}},
      {"cmdCalMinus40dBRange2", "Frame1", "Cal -&40dB", {1650, 1020, 1125, 315}},
      {"cmdCal0dBRange3", "Frame1", "Cal &0dB", {3150, 570, 1125, 315}},
      {"cmdCalMinus40dBRange3", "Frame1", "Cal -&40dB", {3150, 1020, 1125, 315}},
      {"cmdCal0dBRange4", "Frame1", "Cal &0dB", {4620, 570, 1125, 315}},
      {"cmdCalMinus40dBRange4", "Frame1", "Cal -&40dB", {4620, 1020, 1125, 315}},
      {"cmdStarterValues", "Form2", "&Reset to approximate starter values", {240, 1650, 5685, 285}},
      {"OKButton", "Form2", "&OK", {6210, 120, 1215, 375}},
      {"CancelButton", "Form2", "&Cancel", {6210, 600, 1215, 375}},
      {"Label2", "Form2", "Reading", {6450, 1320, 915, 285}},
      {"lblReading", "Form2", "", {6540, 1680, 795, 315}},
  };
  for (const Control& control : controls) {
    SCOPED_TRACE(control.name);
    // findChild searches all levels, so finding the control does not show where it sits; the
    // parent is checked on its own. The ASSERT that follows guards the uses of the pointer.
    auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(control.name));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(control.parent));
    EXPECT_EQ(widget->geometry(), TwipsRect(control.twips.x(), control.twips.y(),
                                            control.twips.width(), control.twips.height()));
    QString caption;
    // Each class keeps its caption behind a different getter. At most one of the three casts
    // succeeds, and a widget of another class would leave the caption empty.
    if (auto* button = qobject_cast<QPushButton*>(widget)) caption = button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) caption = label->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) caption = frame->title();
    EXPECT_EQ(caption, QString::fromLatin1(control.caption));
  }
}

TEST_F(QuickCalibrationTest, EveryButtonHasAnAccessKeyAndTheKeysWork) {
  QuickCalibrationDialog& dialog = Dialog();
  dialog.activateWindow();
  // Access keys reach only the active window, so the test cannot go on before the dialog is
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    EXPECT_FALSE(QKeySequence::mnemonic(button->text()).isEmpty())
        << button->objectName().toStdString();
  }
  PressAccessKey(Qt::Key_R);
  // Ranges count from 1. Element 0 belongs to no range, and the starter values leave it at 0.
  EXPECT_EQ(context_->state.ZeroReading, (PerRange{0, 666, 666, 666, 666}));

  // The four buttons of a kind share a key: each press moves on to the next range's button,
  // and Space clicks the one that has the focus.
  MeterSends(1200);
  PressAccessKey(Qt::Key_0);
  EXPECT_EQ(QApplication::focusWidget(), dialog.cmdCal0dBRange[1]);
  PressAccessKey(Qt::Key_0);
  EXPECT_EQ(QApplication::focusWidget(), dialog.cmdCal0dBRange[2]);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(context_->state.ZeroReading, (PerRange{0, 666, 1200, 666, 666}));
  PressAccessKey(Qt::Key_4);
  EXPECT_EQ(QApplication::focusWidget(), dialog.cmdCalMinus40dBRange[1]);

  // The check passes for every range: range 2 holds 1200 against the starter value of 266 for
  // -40dBm, the others 666 against 266. So OK stores the counts and closes.
  PressAccessKey(Qt::Key_O);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Setting("ZerodBmRange2"), "1200");
  EXPECT_TRUE(prompter_.messages.empty()) << prompter_.Texts().join(u'|').toStdString();
}

TEST_F(QuickCalibrationTest, CancelHasItsAccessKey) {
  QuickCalibrationDialog& dialog = Dialog();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  PressAccessKey(Qt::Key_C);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(context_->state.ZeroReading[2], 2519.0f);  // Cancel's default
}

TEST_F(QuickCalibrationTest, AveragesThirtyTwoSamplesRoundingAHalfUp) {
  struct Case {
    const char* name;
    std::vector<float> samples;
    float average;
  };
  // 16 x 1000 + 16 x 1001 = 32016, or 1000.5 a sample. With half the divisor added first, (32016 +
  // 16) / 32 = 1001. One less in the sum gives 32031 / 32, which drops to 1000, so the two cases
  // stand on either side of the rounding edge.
  std::vector<float> halves(16, 1000.0f);
  halves.insert(halves.end(), 16, 1001.0f);
  std::vector<float> remainder(17, 1000.0f);  // 17 x 1000 + 15 x 1001 = 32015
  remainder.insert(remainder.end(), 15, 1001.0f);
  const Case cases[] = {
      {"32 x 1000", std::vector<float>(32, 1000.0f), 1000.0f},
      {"16 x 1000, 16 x 1001: sum 32016", halves, 1001.0f},
      {"sum 32015: the remainder is dropped", remainder, 1000.0f},
      {"a count of 0 among them is averaged in",
       [] {
         std::vector<float> samples(32, 1000.0f);
         samples[7] = 0.0f;
         return samples;
       }(),
       969.0f},  // 31000 + 16 = 31016, / 32 = 969
  };
  QuickCalibrationDialog& dialog = Dialog();
  // One count through the port lets the dialog accept readings at all; the value 1 is replaced by
  // the planted samples.
  MeterSends(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case averages to -1, so a click that stores nothing cannot pass on the result of the case
    // before.
    context_->state.ZeroReading[1] = -1.0f;
    FeedSamples(c.samples);
    Click(dialog.cmdCal0dBRange[1]);
    // One yield of the average's own and one for each of the 32 readings.
    EXPECT_EQ(yield_, 33);
    EXPECT_EQ(context_->state.ZeroReading[1], c.average);
    EXPECT_EQ(dialog.lblReading->text(), QString::number(static_cast<int>(c.average)));
  }
}

TEST_F(QuickCalibrationTest, MeterCountsReachTheAverageThroughThePortTheDialogOpens) {
  QuickCalibrationDialog& dialog = Dialog();
  ASSERT_TRUE(PortOpen());
  ASSERT_TRUE(meter_.Write("\r\n1234 \r\n"));
  // Waits for the bytes to come through the port, at most 200 turns of 10 ms, and stops once the
  // count is no longer 0.
  for (int wait = 0; wait < 200 && context_->state.LastRawReading == 0.0f; ++wait) {
    ServeEventsFor(10);
  }
  ASSERT_EQ(context_->state.LastRawReading, 1234.0f);

  Click(dialog.cmdCalMinus40dBRange[3]);

  EXPECT_EQ(context_->state.Minus40Reading[3], 1234.0f);
  EXPECT_EQ(dialog.lblReading->text(), QStringLiteral("1234"));
  EXPECT_EQ(Window().shpOK->FillColor(), kGreen);
  EXPECT_EQ(Window().lblStatus->text(), QStringLiteral("OK"));
  EXPECT_TRUE(context_->state.StopRequested);
}

TEST_F(QuickCalibrationTest, NoCountSinceThePortOpenedKeepsThePointAndSaysSo) {
  // Nothing ever received, and a count from before the dialog opened the port again: neither
  // is a reading to calibrate with.
  for (const bool countBefore : {false, true}) {
    SCOPED_TRACE(countBefore ? "a count before the dialog opened" : "no count ever");
    prompter_.messages.clear();
    if (countBefore) {
      // This dialog receives 1500 and is closed and deleted before the one under test opens the
      // port anew. The earlier count must not serve the later dialog.
      Dialog();
      MeterSends(1500);
      dialog_->close();
      delete dialog_.data();
    }
    QuickCalibrationDialog& dialog = Dialog();
    // Marks in the field and the label, so that a refused average that touched either would show.
    context_->state.Minus40Reading[2] = 913.0f;
    dialog.lblReading->setText(QStringLiteral("1234"));

    Click(dialog.cmdCalMinus40dBRange[2]);

    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].text, kNoReading);
    EXPECT_EQ(prompter_.messages[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(prompter_.messages[0].icon, PromptIcon::Exclamation);
    EXPECT_EQ(context_->state.Minus40Reading[2], 913.0f);
    EXPECT_EQ(dialog.lblReading->text(), QStringLiteral("1234"));
    if (!countBefore) {
      EXPECT_EQ(Window().lblStatus->text(), kNoReading);
    }
    EXPECT_TRUE(dialog.cmdCalMinus40dBRange[2]->isEnabled());

    // Once the meter speaks, the same button takes its count.
    MeterSends(900);
    Click(dialog.cmdCalMinus40dBRange[2]);
    EXPECT_EQ(context_->state.Minus40Reading[2], 900.0f);
    // Still the one message from the refused click: the second click brought no prompt.
    EXPECT_EQ(prompter_.messages.size(), 1u);
    delete dialog_.data();
  }
}

TEST_F(QuickCalibrationTest, OkAfterAnAverageWithoutReadingsKeepsTheCheckToTheCounts) {
  // The points stay what they were, so OK stores them instead of blaming their order.
  QuickCalibrationDialog& dialog = Dialog();
  Click(dialog.cmdStarterValues);
  Click(dialog.cmdCal0dBRange[1]);
  Click(dialog.cmdCalMinus40dBRange[1]);
  Click(dialog.OKButton);

  // Two refused averages and nothing else. The starter values are still there, 666 above 266, so
  // OK has no range to complain of.
  EXPECT_EQ(prompter_.Texts(), QStringList({kNoReading, kNoReading}));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Setting("ZerodBmRange1"), "666");
  EXPECT_EQ(Setting("Minus40dBmRange1"), "266");
}

TEST_F(QuickCalibrationTest, CountsBeyondThirtyTwoBitsGiveNoAverageAndKeepTheField) {
  QuickCalibrationDialog& dialog = Dialog();
  dialog.lblReading->setText(QStringLiteral("2519"));
  context_->state.ZeroReading[2] = 2519.0f;
  // A real count gets the dialog past its no-reading answer, so that the click reaches the sum.
  // The meter then stays silent, and the planted count holds for all 32 samples.
  MeterSends(1);
  context_->state.LastRawReading = 1.0e8f;  // 32 of them sum beyond 2^31

  Click(dialog.cmdCal0dBRange[2]);

  EXPECT_EQ(context_->state.ZeroReading[2], 2519.0f);
  EXPECT_EQ(dialog.lblReading->text(), QStringLiteral("2519"));
  EXPECT_TRUE(dialog.cmdCal0dBRange[2]->isEnabled());
}

TEST_F(QuickCalibrationTest, EachCalButtonWritesOnlyItsOwnField) {
  QuickCalibrationDialog& dialog = Dialog();
  MeterSends(777);
  for (int r = 1; r <= kRangeCount; ++r) {
    for (bool zero : {true, false}) {
      SCOPED_TRACE((zero ? "Cal 0dB range " : "Cal -40dB range ") + std::to_string(r));
      // Filled anew before each click. The fillers 5 and 1 differ from each other and from 777, so
      // a write to the wrong table or the wrong range shows up.
      context_->state.ZeroReading.fill(5.0f);
      context_->state.Minus40Reading.fill(1.0f);
      Click(zero ? dialog.cmdCal0dBRange[r] : dialog.cmdCalMinus40dBRange[r]);
      for (int other = 1; other <= kRangeCount; ++other) {
        EXPECT_EQ(context_->state.ZeroReading[other], zero && other == r ? 777.0f : 5.0f);
        EXPECT_EQ(context_->state.Minus40Reading[other], !zero && other == r ? 777.0f : 1.0f);
      }
      EXPECT_EQ(dialog.lblReading->text(), QStringLiteral("777"));
    }
  }
  // The new counts wait for the next activation of their range.
  EXPECT_EQ(context_->state.ActiveZero, 666.0f);
  EXPECT_EQ(Setting("ZerodBmRange1"), "<missing>");
}

TEST_F(QuickCalibrationTest, OkNamesOnlyTheFirstRangeThatFailsAndStoresNothing) {
  struct Case {
    const char* name;
    PerRange zero;
    PerRange minus40;
    int failingRange;
  };
  // A range passes only if its 0dBm count is greater than its -40dBm count. In the second case
  // ranges 2 and 3 both hold 500 against 900, yet only range 2 is named. Element 0 is no range and
  // is not judged.
  const Case cases[] = {
      {"range 1 all zero: equal counts fail", {0, 0, 2500, 2500, 2500}, {0, 0, 900, 900, 900}, 1},
      {"ranges 2 and 3 wrong", {0, 2500, 500, 500, 2500}, {0, 900, 900, 900, 900}, 2},
      {"range 4 equal", {0, 2500, 2500, 2500, 900}, {0, 900, 900, 900, 900}, 4},
  };
  // One dialog serves all the cases, since an OK that fails leaves it open.
  QuickCalibrationDialog& dialog = Dialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompter_.messages.clear();
    context_->state.ZeroReading = c.zero;
    context_->state.Minus40Reading = c.minus40;
    Click(dialog.OKButton);
    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].text, RangeMessage(c.failingRange));
    EXPECT_EQ(prompter_.messages[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(prompter_.messages[0].icon, PromptIcon::None);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(PortOpen());
  }
  // Range 1 was in order in two of the cases and still was not stored: all ranges are checked
  // before the first one is written.
  for (const char* key : {"ZerodBmRange1", "ZerodBmRange4", "Minus40dBmRange1"}) {
    EXPECT_EQ(Setting(key), "<missing>") << key;
  }
}

TEST_F(QuickCalibrationTest, OkAfterFixingRangeTwoNamesRangeThree) {
  QuickCalibrationDialog& dialog = Dialog();
  context_->state.ZeroReading = {0, 2500, 500, 500, 2500};
  context_->state.Minus40Reading = {0, 900, 900, 900, 900};
  Click(dialog.OKButton);
  // Range 2 now has 2500 over 900, while range 3 still has 500 under 900, so the second OK gets
  // one range further.
  context_->state.ZeroReading[2] = 2500;
  Click(dialog.OKButton);
  EXPECT_EQ(prompter_.Texts(), (QStringList{RangeMessage(2), RangeMessage(3)}));
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(QuickCalibrationTest, StarterValuesThenOkStoresThemAndActivatesRangeTwo) {
  context_->state.ZeroReading = {0, 2556, 2519, 2501, 2501};
  context_->state.Minus40Reading = {0, 915, 913, 872, 872};
  // Makes range 1 the active one, with 2556 as its zero, so that the move to range 2 after OK can
  // be seen.
  TheProgram().Ranges().SelectRange(1);
  QuickCalibrationDialog& dialog = Dialog();
  dialog.lblReading->setText(QStringLiteral("1234"));

  Click(dialog.cmdStarterValues);
  // Only the fields change.
  EXPECT_EQ(dialog.lblReading->text(), QStringLiteral("1234"));
  EXPECT_EQ(context_->state.ActiveRange, 1);
  EXPECT_EQ(context_->state.ActiveZero, 2556.0f);
  EXPECT_EQ(Setting("ZerodBmRange1"), "<missing>");

  Click(dialog.OKButton);

  EXPECT_TRUE(prompter_.messages.empty());
  for (int r = 1; r <= kRangeCount; ++r) {
    EXPECT_EQ(Setting("ZerodBmRange" + std::to_string(r)), "666") << r;
    EXPECT_EQ(Setting("Minus40dBmRange" + std::to_string(r)), "266") << r;
  }
  EXPECT_EQ(context_->state.ActiveRange, 2);
  EXPECT_EQ(context_->state.ActiveZero, 666.0f);
  // (666 - 266) / 40 dB = 10 counts per dB.
  EXPECT_EQ(context_->state.CountsPerDb, 10.0f);
  EXPECT_EQ(PaintedFill(Window().cmdRange[2]), kGreen);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(PortOpen());
}

TEST_F(QuickCalibrationTest, OkStoresTheTextFormOfEachCount) {
  // The separator goes into the stored text of counts with a fraction; whole counts are stored
  // without one. The fractions .5 and .25 are exact in a float, so the text has no stray digits.
  context_->decimalSeparator = ',';
  QuickCalibrationDialog& dialog = Dialog();
  context_->state.ZeroReading = {0, 2556.5f, 2519, 2501, 2501};
  context_->state.Minus40Reading = {0, 915, 913, 872, 871.25f};
  Click(dialog.OKButton);
  EXPECT_EQ(Setting("ZerodBmRange1"), "2556,5");
  EXPECT_EQ(Setting("ZerodBmRange2"), "2519");
  EXPECT_EQ(Setting("Minus40dBmRange4"), "871,25");
}

TEST_F(QuickCalibrationTest, CancelReloadsTheStoredCountsOrItsOwnDefaults) {
  // Only this one count is stored. The other seven have to come from Cancel's defaults.
  StoreSetting("ZerodBmRange3", "2600.5");
  QuickCalibrationDialog& dialog = Dialog();
  // Puts 666 and 266 everywhere, so that counts which Cancel did not reload would stand out.
  Click(dialog.cmdStarterValues);

  Click(dialog.CancelButton);

  const PerRange zero{0, 2556, 2519, 2600.5f, 2501};
  const PerRange minus40{0, 915, 913, 872, 872};
  for (int r = 1; r <= kRangeCount; ++r) {
    EXPECT_EQ(context_->state.ZeroReading[r], zero[r]) << r;
    EXPECT_EQ(context_->state.Minus40Reading[r], minus40[r]) << r;
  }
  EXPECT_EQ(context_->state.ActiveRange, 2);
  EXPECT_EQ(context_->state.ActiveZero, 2519.0f);
  // (2519 - 913) / 40 = 40.15, which a float cannot hold exactly, hence the comparison with a
  // tolerance.
  EXPECT_FLOAT_EQ(context_->state.CountsPerDb, 40.15f);
  EXPECT_EQ(PaintedFill(Window().cmdRange[2]), kGreen);
  EXPECT_EQ(Setting("ZerodBmRange2"), "<missing>");  // Cancel writes nothing
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(PortOpen());
}

TEST_F(QuickCalibrationTest, CloseBoxKeepsTheEditsInMemoryUnstored) {
  // The activation copies 2000 into the active zero. The starter values then change the field to
  // 666, and the two numbers tell the field from the active line.
  context_->state.ZeroReading[2] = 2000.0f;
  TheProgram().Ranges().ActivateRange(2);
  QuickCalibrationDialog& dialog = Dialog();
  Click(dialog.cmdStarterValues);

  dialog.close();

  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(PortOpen());
  EXPECT_EQ(context_->state.ZeroReading[2], 666.0f);
  EXPECT_EQ(context_->state.ActiveZero, 2000.0f);  // the active line waits for an activation
  EXPECT_EQ(Setting("ZerodBmRange2"), "<missing>");
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(QuickCalibrationTest, PortIsOpenWhileShownAndClosedByEveryWayOfClosing) {
  // One way to close the dialog, run on a fresh dialog each time.
  struct Way {
    const char* name;
    std::function<void(QuickCalibrationDialog&)> close;
  };
  const Way ways[] = {
      {"OK",
       [](QuickCalibrationDialog& d) {
         Click(d.cmdStarterValues);  // counts that pass the check
         Click(d.OKButton);
       }},
      {"Cancel", [](QuickCalibrationDialog& d) { Click(d.CancelButton); }},
      {"close box", [](QuickCalibrationDialog& d) { d.close(); }},
      {"Esc", [](QuickCalibrationDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    delete dialog_.data();
    QuickCalibrationDialog& dialog = Dialog();
    EXPECT_TRUE(PortOpen());
    // Asked from the terminal's end, so the check does not rest on the program's own idea of
    // whether the port is open.
    EXPECT_TRUE(meter_.HeldOpenBy());
    EXPECT_EQ(Window().lblStatus->text(), QStringLiteral("OK"));
    way.close(dialog);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(PortOpen());
    EXPECT_FALSE(meter_.HeldOpenBy());
  }
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(QuickCalibrationTest, MenuShowsItModallyAndOkLeavesTheFullTableAlone) {
  MainWindow& window = Window();
  TheProgram().Ranges().SelectRange(3);
  // Range 3's column is loaded, 3050 at k = 5. OK makes range 2 active, and the table must still
  // hold range 3's column afterwards.
  ASSERT_EQ(context_->state.CalTable[5], ColumnCount(3, 5));

  bool portOpenWhileShown = false;
  QString shownName;
  // Set before the trigger below, which does not return until the dialog closes. The timer fires
  // inside the dialog's own event loop, where the dialog is the active modal widget.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QuickCalibrationDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    shownName = dialog->objectName();
    portOpenWhileShown = PortOpen();
    Click(dialog->OKButton);
  });
  // The timer is bound to this object and dies with it at the end of the test, so it cannot close
  // a dialog of a later test.
  QObject thisTestOnly;
  QTimer::singleShot(5000, &thisTestOnly, [] {  // never hang the run on a failure above
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  window.mnuCalibrate->trigger();

  EXPECT_EQ(shownName, QStringLiteral("Form2"));
  EXPECT_TRUE(portOpenWhileShown);
  EXPECT_FALSE(PortOpen());
  EXPECT_EQ(PaintedFill(window.cmdRange[2]), kGreen);
  EXPECT_NE(PaintedFill(window.cmdRange[3]), kGreen);
  EXPECT_EQ(context_->state.ActiveRange, 2);
  for (int k : {0, 40, 93}) EXPECT_EQ(context_->state.CalTable[k], ColumnCount(3, k)) << k;
  EXPECT_EQ(window.findChild<QuickCalibrationDialog*>(), nullptr);  // gone once closed
}

TEST_F(QuickCalibrationTest, ButtonsAreDisabledWhileSampling) {
  QuickCalibrationDialog& dialog = Dialog();
  MeterSends(1500);
  const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
  // Eight calibration buttons, the starter values, OK and Cancel.
  ASSERT_EQ(buttons.size(), 11);
  int yieldsWithAButtonEnabled = 0;
  OnEachSamplingYield([&](int n) {
    for (QPushButton* button : buttons) {
      if (button->isEnabled()) ++yieldsWithAButtonEnabled;
    }
    // Clicks then are not served: no second average, no check, no close.
    if (n == 3) {
      // click() does nothing on a disabled button. Were these served, the dialog would close, or
      // range 2 would lose its 666 and the yields would run past 33.
      dialog.OKButton->click();
      dialog.CancelButton->click();
      dialog.cmdCal0dBRange[2]->click();
    }
  });

  Click(dialog.cmdCal0dBRange[1]);

  EXPECT_EQ(yield_, 33);
  EXPECT_EQ(yieldsWithAButtonEnabled, 0);
  EXPECT_EQ(context_->state.ZeroReading[1], 1500.0f);
  EXPECT_EQ(context_->state.ZeroReading[2], 666.0f);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(prompter_.messages.empty());
  for (QPushButton* button : buttons) {
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  }
  EXPECT_FALSE(dialog.Sampling());
}

TEST_F(QuickCalibrationTest, ClosingTheDialogWhileSamplingWritesNothing) {
  QuickCalibrationDialog& dialog = Dialog();
  MeterSends(1500);
  OnEachSamplingYield([&](int n) {
    // Closes the dialog from within its own button handler, which is still on the stack. The
    // dialog is only hidden, not destroyed, so the average can return into it.
    if (n == 5) dialog.close();
  });

  Click(dialog.cmdCal0dBRange[4]);

  EXPECT_EQ(yield_, 33);  // the average runs to its end with the port closed
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(PortOpen());
  // The finished average is thrown away: neither the field nor the label receives 1500.
  EXPECT_EQ(context_->state.ZeroReading[4], 666.0f);
  EXPECT_EQ(dialog.lblReading->text(), QString());

  // Shown again, it works as new.
  dialog.show();
  EXPECT_TRUE(PortOpen());
  EXPECT_TRUE(dialog.cmdCal0dBRange[4]->isEnabled());
  QObject::disconnect(yieldHook_);
  // Showing the dialog opened the port anew, so the count from before the close no longer serves
  // and the meter has to speak again.
  MeterSends(1500);
  Click(dialog.cmdCal0dBRange[4]);
  EXPECT_EQ(context_->state.ZeroReading[4], 1500.0f);
}

TEST_F(QuickCalibrationTest, ClosingTheMainWindowWhileSamplingEndsTheProgram) {
  QuickCalibrationDialog& dialog = Dialog();
  MeterSends(1500);
  OnEachSamplingYield([&](int n) {
    if (n == 5) Window().close();
  });

  Click(dialog.cmdCal0dBRange[1]);

  // The fixture counts the calls that would end the program, and the test runs on after them.
  EXPECT_EQ(endProgramCalls_, 1);
  EXPECT_EQ(Published("Active"), "N");
  EXPECT_FALSE(PortOpen());
  EXPECT_FALSE(meter_.HeldOpenBy());
  // Closing the dialog afterwards must not end the program a second time.
  dialog.close();  // the program would have ended; here the dialog still closes cleanly
  EXPECT_FALSE(PortOpen());
  EXPECT_EQ(endProgramCalls_, 1);
}

TEST_F(QuickCalibrationTest, ClosingTheMainWindowUnderTheModalDialogEndsTheProgram) {
  MainWindow& window = Window();
  // Queued before the trigger, which blocks until the dialog closes. The main window is therefore
  // closed from inside the dialog's event loop, and the modal dialog must be closed too or the
  // trigger would not return.
  QTimer::singleShot(0, [&] {
    window.close();
    // The program has ended by now; the test closes what a real end would have taken away.
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  window.mnuCalibrate->trigger();

  EXPECT_EQ(endProgramCalls_, 1);
  EXPECT_FALSE(PortOpen());
  EXPECT_FALSE(meter_.HeldOpenBy());
  EXPECT_EQ(window.findChild<QuickCalibrationDialog*>(), nullptr);
}

}  // namespace
}  // namespace kestrova::testing
