// The message log window through its real controls: appending, the size limit, copying, and
// the size and position it remembers.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "base/number_text.h"
#include "log/message_log_window.h"
#include "support/app_fixture.h"
#include "ui/twips.h"

namespace kestrova::testing {
namespace {

// The tests drive the log through AddMessage and through clicks and keys on the real widgets, then
// read the outcome back from LogText, the stored settings, the clipboard or the widgets' geometry.
// They reach the window through MessageLogWindow::Shown(), so a test has to log a message or
// trigger the menu item before it calls Log(). Closing a window discards its text, and TearDown
// closes one still open so that it does not outlive its test.
class MessageLogTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    context_->state.AppName = "Kestrova";
  }
  void TearDown() override {
    if (MessageLogWindow* window = MessageLogWindow::Shown()) window->close();
    // Handles what the close has queued before the base fixture is taken down.
    QApplication::processEvents();
    AppFixture::TearDown();
  }
  MessageLogWindow& Log() {
    MessageLogWindow* window = MessageLogWindow::Shown();
    // ASSERT_NE returns void on failure and would not compile in a function that returns a
    // reference, so callers must have a window open.
    EXPECT_NE(window, nullptr);
    return *window;
  }
};

TEST_F(MessageLogTest, FirstMessageOpensTheWindowWithOnlyThatLine) {
  AddMessage(*context_, QStringLiteral("one"));
  MessageLogWindow& window = Log();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(context_->state.ErrorListShown);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrova Messages"));
  AddMessage(*context_, QStringLiteral("two"));
  // LogText gives line ends as CR LF, while the text box itself holds plain LF.
  EXPECT_EQ(window.LogText(), QStringLiteral("one\r\ntwo\r\n"));
  EXPECT_EQ(window.txtErrors->toPlainText(), QStringLiteral("one\ntwo\n"));

  QTest::mouseClick(window.cmdClose, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(context_->state.ErrorListShown);
  AddMessage(*context_, QStringLiteral("three"));
  // Log() is called afresh because `window` refers to the closed one. The first two lines are
  // gone.
  EXPECT_EQ(Log().LogText(), QStringLiteral("three\r\n"));
}

TEST_F(MessageLogTest, LogOverTheLimitIsEmptiedBeforeTheNextLine) {
  struct Case {
    int length;
    bool kept;
  };
  for (const Case c : {Case{65000, true}, Case{65001, false}}) {
    SCOPED_TRACE(c.length);
    // For 65000 this is 64998 characters plus the two of the line end.
    AddMessage(*context_, QString(c.length - 2, QLatin1Char('x')));  // + CR LF
    ASSERT_EQ(Log().LogText().size(), c.length);
    AddMessage(*context_, QStringLiteral("next"));
    // "next" and its line end add 6: 65000 is not yet over the limit and grows to 65006, while
    // 65001 is, so only the 6 remain.
    EXPECT_EQ(Log().LogText().size(), c.kept ? c.length + 6 : 6);
    // Without this the 65006 characters of the first case would spoil the length the second one
    // starts from.
    QTest::mouseClick(Log().cmdClearMessages, Qt::LeftButton);
    EXPECT_EQ(Log().LogText(), QString());
  }
}

TEST_F(MessageLogTest, CopyOnAnEmptyLogGivesTheStampedLineAndAnEmptyLine) {
  AddMessage(*context_, QStringLiteral("x"));
  QTest::mouseClick(Log().cmdClearMessages, Qt::LeftButton);
  QTest::mouseClick(Log().cmdCopyToClipboard, Qt::LeftButton);
  const QString log = Log().LogText();
  // The stamp differs from run to run, so only its shape is matched. The second line end is the
  // empty line.
  static const QRegularExpression stamped(
      QStringLiteral("^Copied to Clipboard \\S+ \\S+.* Kestrova V1\\.0\\.0\\r\\n\\r\\n$"));
  EXPECT_TRUE(stamped.match(log).hasMatch()) << log.toStdString();
  EXPECT_EQ(QApplication::clipboard()->text(), log);
}

TEST_F(MessageLogTest, ANoteTypedIntoTheLogIsKeptAndCopied) {
  AddMessage(*context_, QStringLiteral("one"));
  MessageLogWindow& window = Log();
  // Keys go in at the cursor, which has to stand after "one" and its line end for the note to
  // follow them.
  window.txtErrors->moveCursor(QTextCursor::End);
  QTest::keyClicks(window.txtErrors, QStringLiteral("my note"));
  AddMessage(*context_, QStringLiteral("two"));
  // The note was typed without a line end, so the next message continues on its line.
  EXPECT_EQ(window.LogText(), QStringLiteral("one\r\nmy notetwo\r\n"));
  QTest::mouseClick(window.cmdCopyToClipboard, Qt::LeftButton);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
      QStringLiteral("one\r\nmy notetwo\r\nCopied to Clipboard ")));
}

TEST_F(MessageLogTest, WindowIsNeverLowerThan2000Twips) {
  AddMessage(*context_, QStringLiteral("x"));
  MessageLogWindow& window = Log();
  // 2000 / 15 is 133.3 pixels, so a height worked back from whole pixels could not give the exact
  // 2000 expected below.
  window.SetOuterHeightTwips(1500);
  QApplication::processEvents();
  // Exactly 2000, not the nearest pixel's 1995.
  EXPECT_EQ(window.OuterHeightTwips(), 2000);
  // The buttons stay 410 twips above the bottom of the client area.
  EXPECT_NEAR(window.height() - window.cmdClose->y(), 410 / 15.0, 1);
  EXPECT_EQ(window.cmdSetPosition->y(), window.cmdClose->y());
}

TEST_F(MessageLogTest, SavedSizeAndPositionComeBackAtTheNextMessage) {
  AddMessage(*context_, QStringLiteral("x"));
  MessageLogWindow& window = Log();
  // No keys stored: the designed client area in the frame the window system draws.
  const int frameHeight = window.frameGeometry().height() - window.height();
  // The frame is measured because its height depends on the window system; the tolerance is one
  // pixel.
  EXPECT_NEAR(window.OuterHeightTwips(), 2655 + PixelsToTwips(frameHeight), 15);

  // Both sizes are whole pixels, 300 and 600, so they survive the way through pixels unchanged.
  window.SetOuterHeightTwips(4500);
  window.SetOuterWidthTwips(9000);
  window.move(120, 90);
  QApplication::processEvents();
  QTest::mouseClick(window.cmdSetPosition, Qt::LeftButton);
  EXPECT_EQ(Setting("ErrorListHeight"), "4500");
  EXPECT_EQ(Setting("ErrorListWidth"), "9000");
  // Positions are stored in twips too: 120 pixels are about 1800.
  EXPECT_NEAR(ScanNumber(Setting("ErrorListLeft")), 120 * 15, 15);
  QTest::mouseClick(window.cmdClose, Qt::LeftButton);
  QApplication::processEvents();

  AddMessage(*context_, QStringLiteral("again"));
  MessageLogWindow& reopened = Log();
  EXPECT_EQ(reopened.OuterHeightTwips(), 4500);
  EXPECT_EQ(reopened.OuterWidthTwips(), 9000);
  EXPECT_EQ(reopened.x(), 120);
  EXPECT_EQ(reopened.y(), 90);
}

TEST_F(MessageLogTest, TheToolsMenuShowsTheLogAsItStands) {
  MainWindow& window = Window();
  window.show();
  EXPECT_EQ(window.mnuMessageLog->text(), QStringLiteral("Message &log"));
  EXPECT_EQ(window.mnuMessageLog->parent(), window.mnuTools);
  // Nothing logged: an empty log.
  window.mnuMessageLog->trigger();
  ASSERT_NE(MessageLogWindow::Shown(), nullptr);
  EXPECT_TRUE(Log().isVisible());
  EXPECT_EQ(Log().LogText(), QString());
  // What was logged stays, and the item shows the same window again.
  AddMessage(*context_, QStringLiteral("one"));
  // Kept to prove that the menu item restores this very window instead of making a second one.
  MessageLogWindow* shown = MessageLogWindow::Shown();
  Log().showMinimized();
  window.mnuMessageLog->trigger();
  EXPECT_EQ(MessageLogWindow::Shown(), shown);
  EXPECT_FALSE(Log().isMinimized());
  EXPECT_EQ(Log().LogText(), QStringLiteral("one\r\n"));
  // Closed, the log is gone: the item shows an empty one.
  QTest::mouseClick(Log().cmdClose, Qt::LeftButton);
  QApplication::processEvents();
  window.mnuMessageLog->trigger();
  EXPECT_EQ(Log().LogText(), QString());
}

TEST_F(MessageLogTest, TheTextFillsTheWindowAboveButtonsThatKeepAMargin) {
  AddMessage(*context_, QStringLiteral("x"));
  MessageLogWindow& window = Log();
  struct Case {
    const char* name;
    double heightTwips;
    double widthTwips;
  };
  // A height of 0 skips the resizing and so tests the size the window opens with.
  const Case cases[] = {{"as drawn", 0, 0}, {"large", 7000, 12000}, {"lowest", 2000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.heightTwips > 0) {
      window.SetOuterHeightTwips(c.heightTwips);
      window.SetOuterWidthTwips(c.widthTwips);
    }
    QApplication::processEvents();
    const QRect text = window.txtErrors->geometry();
    const QRect close = window.cmdClose->geometry();
    // Twips as pixels, a pixel either way for the rounding.
    auto twips = [](int pixels) { return PixelsToTwips(pixels); };
    EXPECT_NEAR(twips(text.left()), 60, 15);
    EXPECT_NEAR(twips(text.top()), 60, 15);
    // QRect::right() is one less than x + width, so the edge is added up by hand here.
    EXPECT_NEAR(twips(window.width() - text.x() - text.width()), 75, 15);
    // Two rounded edges meet in this gap, hence a tolerance of two pixels.
    EXPECT_NEAR(twips(close.top() - text.y() - text.height()), 135, 30);
    EXPECT_NEAR(twips(window.height() - close.y() - close.height()), 65, 15);
    for (QPushButton* button :
         {window.cmdSetPosition, window.cmdClearMessages, window.cmdCopyToClipboard}) {
      EXPECT_EQ(button->geometry().bottom(), close.bottom());
    }
  }
}

}  // namespace
}  // namespace kestrova::testing
