// Every window at the desktop's font sizes: the twip layout scales with a face larger than the
// 8 points it was drawn for, so that no label's, button's or check box's caption is cut off.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>

#include "calibration/full_calibration_editor.h"
#include "calibration/quick_calibration_dialog.h"
#include "log/message_log_window.h"
#include "mqtt/mqtt_dialog.h"
#include "support/app_fixture.h"
#include "support/pseudo_terminal.h"
#include "trend/trend_window.h"
#include "ui/layout_font.h"
#include "ui/twips.h"

namespace kestrova::testing {
namespace {

// The caption as it is drawn: an access key's ampersand takes no room.
QString DrawnText(const QString& caption) {
  QString text = caption;
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

// How much wider the control is than its caption needs (negative: the caption is cut off).
int Room(const QWidget& control) {
  const QFontMetrics metrics = control.fontMetrics();
  const QStyle* style = control.style();
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    if (label->wordWrap()) {
      return label->height() - label->heightForWidth(label->width());
    }
    // A label with a buddy shows its access key underlined, without the ampersand.
    const QString text = label->buddy() != nullptr ? DrawnText(label->text()) : label->text();
    return label->contentsRect().width() - 2 * (label->margin() + std::max(0, label->indent())) -
           metrics.horizontalAdvance(text);
  }
  if (const auto* check = qobject_cast<const QCheckBox*>(&control)) {
    const int needed = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
                       style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check) +
                       metrics.horizontalAdvance(DrawnText(check->text()));
    return check->width() - needed;
  }
  const auto& button = static_cast<const QPushButton&>(control);
  const int needed = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) +
                     2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button) +
                     metrics.horizontalAdvance(DrawnText(button.text()));
  return button.width() - needed;
}

class WindowFontsTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    desktop_ = QApplication::font();
    ASSERT_TRUE(meter_.IsOpen());
    PointComAt(1, meter_.DevicePath());
    WriteDefaultCalFile();
  }
  void TearDown() override {
    QApplication::setFont(desktop_);
    SetTwipScale(1.0);
    AppFixture::TearDown();
  }

  // Every caption of `window` that does not fit, as "name: caption (n px short)".
  static std::vector<std::string> Clipped(QWidget& window) {
    std::vector<std::string> clipped;
    auto check = [&](QWidget* control, const QString& caption) {
      if (caption.isEmpty() || !control->isVisibleTo(&window)) return;
      const int room = Room(*control);
      if (room < 0) {
        clipped.push_back((control->objectName() + QStringLiteral(": ") + caption +
                           QStringLiteral(" (%1 px short)").arg(-room))
                              .toStdString());
      }
    };
    for (QLabel* label : window.findChildren<QLabel*>()) check(label, label->text());
    for (QPushButton* button : window.findChildren<QPushButton*>()) check(button, button->text());
    for (QCheckBox* box : window.findChildren<QCheckBox*>()) check(box, box->text());
    return clipped;
  }

  // Checks the window and, with KESTROVA_FONT_SHOTS=<folder>, saves its picture there.
  static void Expect(QWidget& window, const char* name, int points) {
    window.show();
    ServeEventsFor(30);
    const std::vector<std::string> clipped = Clipped(window);
    EXPECT_TRUE(clipped.empty()) << name << " at " << points
                                 << " points: " << ::testing::PrintToString(clipped);
    const QString shots = qEnvironmentVariable("KESTROVA_FONT_SHOTS");
    if (!shots.isEmpty()) {
      window.grab().save(QDir(shots).filePath(
          QStringLiteral("%1-%2pt.png").arg(QString::fromLatin1(name)).arg(points)));
    }
  }

  QFont desktop_;
  PseudoTerminal meter_;
};

TEST_F(WindowFontsTest, NoCaptionIsCutOffAtTheDesktopsSizes) {
  for (const int points : {8, 9, 11, 13}) {
    SCOPED_TRACE(points);
    QFont desktop = desktop_;
    desktop.setPointSize(points);
    UseLayoutFont(desktop);
    program_.reset();
    MainWindow& window = Window();
    window.ShowCentred();
    Expect(window, "main", points);
    {
      QuickCalibrationDialog quick(*context_, TheProgram().Tools(), &window);
      Expect(quick, "quick", points);
    }
    {
      FullCalibrationEditor editor(*context_, TheProgram().Tools(), &window);
      Expect(editor, "full", points);
    }
    AddMessage(*context_, QStringLiteral("Kestrova V1.0.0 started"));
    Expect(*MessageLogWindow::Shown(), "log", points);
    MessageLogWindow::Shown()->close();
    TrendWindow trend(*store_, "Kestrova");
    trend.AddLevel(std::chrono::system_clock::now(), -20.4f);
    Expect(trend, "trend", points);
    MqttDialog mqtt(
        *store_, "Kestrova", prompter_, [](const MqttSettings&) {},
        [] {
          return MqttStatus{false, "Publishing is off (no broker host)."};
        });
    Expect(mqtt, "mqtt", points);
  }
}

// A face at the size the layout was drawn for can still need more room than its places give
// (under Wine at 96 dpi the editor's instructions take five lines, not four): the editor grows
// what does not fit, whatever the face's size against its twips.
TEST_F(WindowFontsTest, TheEditorGrowsWhatItsPlacesCannotHold) {
  MainWindow& window = Window();
  for (const int points : {7, 8, 9, 10, 11}) {
    SCOPED_TRACE(points);
    QFont face = desktop_;
    face.setPointSize(points);
    QApplication::setFont(face);
    FullCalibrationEditor editor(*context_, TheProgram().Tools(), &window);
    Expect(editor, "full-unscaled", points);
    // The grid reaches down as far as the frames beside it.
    EXPECT_EQ(editor.grdCalibrate->geometry().bottom(), editor.Frame1->geometry().bottom());
    EXPECT_LE(editor.Frame2->geometry().bottom(), editor.Frame1->geometry().top());
    EXPECT_GE(editor.height(), TwipsToPixels(4350));
    EXPECT_GE(editor.width(), TwipsToPixels(8835));
  }
}

TEST_F(WindowFontsTest, TheLayoutScalesByTheRatioOfTheFontHeights) {
  QFont drawnFor = desktop_;
  drawnFor.setPointSize(8);
  struct Case {
    double points;
    double lowest, highest;  // the scale, about points / 8
  };
  for (const Case c : {Case{6, 1.0, 1.0}, Case{8, 1.0, 1.0}, Case{11, 1.2, 1.55},
                       Case{13, 1.45, 1.8}, Case{16, 1.8, 2.2}}) {
    SCOPED_TRACE(c.points);
    QFont desktop = desktop_;
    desktop.setPointSizeF(c.points);
    UseLayoutFont(desktop);
    EXPECT_GE(QApplication::font().pointSizeF(), 8.0);  // never smaller than drawn for
    EXPECT_GE(TwipScale(), c.lowest);
    EXPECT_LE(TwipScale(), c.highest);
    EXPECT_EQ(TwipsToPixels(1440), qRound(96 * TwipScale()));
    EXPECT_NEAR(PixelsToTwips(TwipsToPixels(7200)), 7200, 15 / TwipScale());
  }
}

}  // namespace
}  // namespace kestrova::testing
