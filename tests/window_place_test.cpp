// Where the windows that remember their place come back: each set of keys in the text form it
// has always had, and any stored place brought onto the screen without wrapping.
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "log/message_log_window.h"
#include "support/app_fixture.h"
#include "trend/trend_window.h"
#include "ui/twips.h"
#include "ui/window_place.h"

namespace kestrova::testing {
namespace {

// Tries the place handling at two levels. Tables of numbers go straight into PlaceTwipsText and
// FitInto, with no window or store involved. The fixture's tests then use real windows: two store
// texts first, open a window and measure its frame against the primary screen, while the last one
// places the windows itself and reads back the keys, which the log writes on a button click and
// the trend window on closing.
TEST(WindowPlace, TextKeepsEachFormOfKeys) {
  struct Case {
    double twips;
    PlaceText text;
    char separator;
    const char* expected;
  };
  // Single keeps the fraction, so 4500.5 with ',' gives "4500,5", and a whole number gets no
  // separator. WholeTwips rounds halves away from zero: 4500.5 becomes 4501 and -4500.5 becomes
  // -4501.
  const Case cases[] = {
      {4500.0, PlaceText::Single, '.', "4500"},     {4500.5, PlaceText::Single, ',', "4500,5"},
      {-120.25, PlaceText::Single, '.', "-120.25"}, {4500.0, PlaceText::WholeTwips, ',', "4500"},
      {4500.5, PlaceText::WholeTwips, ',', "4501"}, {-4500.5, PlaceText::WholeTwips, '.', "-4501"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceTwipsText(c.twips, c.text, c.separator), c.expected) << c.twips;
  }
}

TEST(WindowPlace, AFrameIsBroughtOntoTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  struct Case {
    const char* name;
    QRect frame;
    QRect expected;
  };
  // A frame beyond an edge keeps its size and 100 pixels in view: 1280 - 100 = 1180 at the right,
  // 1024 - 100 = 924 below, 100 - 640 = -540 at the left. The top may not rise above the screen at
  // all.
  const Case cases[] = {
      {"inside stays", {100, 80, 640, 320}, {100, 80, 640, 320}},
      {"too large", {0, 0, 32767, 32767}, {0, 0, 1280, 1024}},
      {"far right and down", {16777215, 16777215, 640, 320}, {1180, 924, 640, 320}},
      {"far left and up", {-6666666, -6666666, 640, 320}, {-540, 0, 640, 320}},
      {"partly off to the left stays", {-300, 50, 640, 320}, {-300, 50, 640, 320}},
      {"title above the screen", {100, -20, 640, 320}, {100, 0, 640, 320}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitInto(c.frame, screen), c.expected) << c.name;
  }
}

// Stored places no screen holds, for both windows: each opens no larger than the screen and at
// least partly on it.
class StoredPlaceTest : public AppFixture {
 protected:
  static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  static void ExpectOnScreen(const QRect& frame) {
    const QRect available = Available();
    EXPECT_LE(frame.width(), available.width());
    EXPECT_LE(frame.height(), available.height());
    EXPECT_GT(frame.width(), 0);
    EXPECT_GT(frame.height(), 0);
    EXPECT_TRUE(frame.intersects(available)) << frame.x() << "," << frame.y();
    // Only the top is held to the screen's edge; the left may lie outside it as long as the frame
    // still overlaps.
    EXPECT_GE(frame.y(), available.top());
  }

  struct Stored {
    const char* name;
    const char* size;
    const char* place;
  };
  // At 15 twips to the pixel -99999999 comes to -6666666 pixels, but 1e12 overflows a 32-bit int
  // even after that division, and 1e400 is past the range of a double.
  static std::vector<Stored> Cases() {
    return {{"huge size", "999999999", "0"},
            {"far off", "6000", "1e12"},
            {"far off the other way", "6000", "-99999999"},
            {"everything huge", "999999999", "999999999"},
            {"beyond any number", "1e400", "-1e400"}};
  }
};

TEST_F(StoredPlaceTest, TheTrendWindowOpensOnTheScreen) {
  for (const Stored& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (const char* key : {"TrendHeight", "TrendWidth"}) StoreSetting(key, c.size);
    for (const char* key : {"TrendTop", "TrendLeft"}) StoreSetting(key, c.place);
    TrendWindow trend(*store_, "Kestrova");
    trend.show();
    ServeEventsFor(20);
    ExpectOnScreen(trend.frameGeometry());
  }
}

TEST_F(StoredPlaceTest, TheMessageLogOpensOnTheScreen) {
  for (const Stored& c : Cases()) {
    SCOPED_TRACE(c.name);
    for (const char* key : {"ErrorListHeight", "ErrorListWidth"}) StoreSetting(key, c.size);
    for (const char* key : {"ErrorListTop", "ErrorListLeft"}) StoreSetting(key, c.place);
    AddMessage(*context_, QStringLiteral("x"));
    MessageLogWindow* log = MessageLogWindow::Shown();
    ASSERT_NE(log, nullptr);
    ServeEventsFor(20);
    ExpectOnScreen(log->frameGeometry());
    // Closed so that the next case's message opens the log afresh from the keys just stored.
    log->close();
    ServeEventsFor(5);
  }
}

TEST_F(StoredPlaceTest, AStoredPlaceOnTheScreenIsKeptToTheTwip) {
  // The log's outer frame in the user's decimal form, the trend's inner size in whole twips.
  context_->decimalSeparator = ',';
  AddMessage(*context_, QStringLiteral("x"));
  MessageLogWindow& log = *MessageLogWindow::Shown();
  // At 15 twips to the pixel this height is no whole number of pixels, so "4500,5" cannot be
  // worked back from the window's pixel size. The places are multiples of 15 and survive the trip:
  // 1500 twips, 100 pixels, 1500 twips.
  log.SetOuterHeightTwips(4500.5);
  log.SetOuterWidthTwips(6000);
  log.move(TwipsToPixels(1500), TwipsToPixels(750));
  ServeEventsFor(5);
  QTest::mouseClick(log.cmdSetPosition, Qt::LeftButton);
  EXPECT_EQ(Setting("ErrorListHeight"), "4500,5");
  EXPECT_EQ(Setting("ErrorListWidth"), "6000");
  EXPECT_EQ(Setting("ErrorListTop"), "750");
  EXPECT_EQ(Setting("ErrorListLeft"), "1500");

  TrendWindow trend(*store_, "Kestrova", ',');
  trend.show();
  trend.resize(TwipsToPixels(6000), TwipsToPixels(3000));
  trend.move(TwipsToPixels(1500), TwipsToPixels(750));
  trend.close();
  EXPECT_EQ(Setting("TrendHeight"), "3000");
  EXPECT_EQ(Setting("TrendWidth"), "6000");
  EXPECT_EQ(Setting("TrendTop"), "750");
  EXPECT_EQ(Setting("TrendLeft"), "1500");
}

}  // namespace
}  // namespace kestrova::testing
