// The message log window (object name "frmErrorList"): collects lines of text, copies them to
// the clipboard and remembers its size and position.
#include "log/message_log_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTime>

#include "base/number_text.h"
#include "kestrova_version.h"
#include "log/font_face.h"
#include "ui/app_context.h"
#include "ui/control_layout.h"
#include "ui/qt_text.h"
#include "ui/twips.h"
#include "ui/window_place.h"

namespace kestrova {

namespace {

QPointer<MessageLogWindow> shownWindow;

constexpr int kButtonsAboveBottomTwips = 410;
// The log fills the client area as drawn: 60 twips from its left and top, 75 from its right
// edge, and 135 above the buttons.
constexpr int kLogMarginTwips = 60;
constexpr int kLogRightMarginTwips = 75;
constexpr int kLogAboveButtonsTwips = 135;
const QString kLineEnd = QStringLiteral("\r\n");

}  // namespace

namespace {

// The shown window, shown first (with an empty log) when it is not.
MessageLogWindow& ShownLog(AppContext& context) {
  MessageLogWindow* window = context.state.ErrorListShown ? MessageLogWindow::Shown() : nullptr;
  if (window == nullptr) {
    window = new MessageLogWindow(context);
    window->show();
    window->Clear();
  }
  return *window;
}

}  // namespace

void AddMessage(AppContext& context, const QString& text) { ShownLog(context).Append(text); }

void ShowMessageLog(AppContext& context) {
  MessageLogWindow& window = ShownLog(context);
  window.showNormal();
  window.raise();
  window.activateWindow();
}

void AddTimedMessage(AppContext& context, const QString& text) {
  AddMessage(context, QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
}

MessageLogWindow::MessageLogWindow(AppContext& context) : context_(context) {
  setObjectName(QStringLiteral("frmErrorList"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Sizable, with a minimise box but no maximise box.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  resize(TwipsToPixels(8010), TwipsToPixels(2655));

  txtErrors = new QPlainTextEdit(this);
  txtErrors->setObjectName(QStringLiteral("txtErrors"));
  txtErrors->setGeometry(TwipsRect(60, 60, 7875, 2055));
  txtErrors->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtErrors->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtErrors->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  cmdSetPosition =
      MakeButton(this, "cmdSetPosition", "&Save size and position", {60, 2250, 1905, 345});
  cmdClearMessages =
      MakeButton(this, "cmdClearMessages", "Clear messages", {2070, 2250, 1905, 345});
  cmdCopyToClipboard =
      MakeButton(this, "cmdCopyToClipboard", "Copy to clipboard", {4080, 2250, 1905, 345});
  cmdClose = MakeButton(this, "cmdClose", "Close", {6090, 2250, 945, 345});

  connect(cmdSetPosition, &QPushButton::clicked, this, &MessageLogWindow::SaveGeometry);
  connect(cmdClearMessages, &QPushButton::clicked, this, &MessageLogWindow::Clear);
  connect(cmdCopyToClipboard, &QPushButton::clicked, this, &MessageLogWindow::CopyToClipboard);
  connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

  // Load.
  ApplySystemFont(context_, *this);
  context_.state.ErrorListShown = true;
  shownWindow = this;
  // Nothing else names the window, so the program's name stands in front of " Messages".
  setWindowTitle(ProgramTitle() + QStringLiteral(" Messages"));
  RestoreGeometry();
}

MessageLogWindow::~MessageLogWindow() {
  if (shownWindow == this) shownWindow = nullptr;
}

MessageLogWindow* MessageLogWindow::Shown() { return shownWindow.data(); }

QString MessageLogWindow::LogText() const {
  // The box keeps its lines apart with line feeds; the log's lines end in CR LF.
  QString text = txtErrors->toPlainText();
  text.replace(QLatin1Char('\n'), kLineEnd);
  return text;
}

void MessageLogWindow::Append(const QString& text) {
  if (LogText().size() > kLogLimit) txtErrors->clear();
  // Added at the end of whatever the box holds, the user's own notes included; the caret at
  // the end keeps the last line in view.
  QTextCursor cursor = txtErrors->textCursor();
  cursor.movePosition(QTextCursor::End);
  QString line = text + QLatin1Char('\n');
  line.remove(QLatin1Char('\r'));  // a line ending of its own stays one line ending
  cursor.insertText(line);
  txtErrors->setTextCursor(cursor);
  txtErrors->ensureCursorVisible();
}

void MessageLogWindow::Clear() { txtErrors->clear(); }

QSize MessageLogWindow::FrameExtra() const { return frameGeometry().size() - size(); }

double MessageLogWindow::OuterHeightTwips() const {
  const int pixels = frameGeometry().height();
  if (heightTwips_ && TwipsToPixels(*heightTwips_) == pixels) return *heightTwips_;
  return PixelsToTwips(pixels);
}
double MessageLogWindow::OuterWidthTwips() const {
  const int pixels = frameGeometry().width();
  if (widthTwips_ && TwipsToPixels(*widthTwips_) == pixels) return *widthTwips_;
  return PixelsToTwips(pixels);
}
double MessageLogWindow::TopTwips() const { return PixelsToTwips(y()); }
double MessageLogWindow::LeftTwips() const { return PixelsToTwips(x()); }

void MessageLogWindow::SetOuterHeightTwips(double twips) {
  heightTwips_ = twips;
  ApplyOuterSize();
}
void MessageLogWindow::SetOuterWidthTwips(double twips) {
  widthTwips_ = twips;
  ApplyOuterSize();
}

void MessageLogWindow::ApplyOuterSize() {
  appliedFrame_ = FrameExtra();
  const int heightPixels =
      heightTwips_ ? TwipsToPixels(*heightTwips_) - appliedFrame_.height() : height();
  const int widthPixels =
      widthTwips_ ? TwipsToPixels(*widthTwips_) - appliedFrame_.width() : width();
  resize(std::max(1, widthPixels), std::max(1, heightPixels));
}

bool MessageLogWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The window system may give the window its frame only after it shows: the outer size set
  // before is applied again with the real frame.
  const QEvent::Type type = event->type();
  if ((type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) && !isMinimized() &&
      FrameExtra() != appliedFrame_ && (heightTwips_ || widthTwips_)) {
    ApplyOuterSize();
  }
  return handled;
}
void MessageLogWindow::SetTopTwips(double twips) { move(x(), TwipsToPixels(twips)); }
void MessageLogWindow::SetLeftTwips(double twips) { move(TwipsToPixels(twips), y()); }

namespace {

// The log keeps its outer frame as single-precision twips in the user's decimal form.
const WindowPlaceKeys kLogPlace{setting::kErrorListHeight, setting::kErrorListWidth,
                                setting::kErrorListTop, setting::kErrorListLeft, PlaceText::Single};

}  // namespace

void MessageLogWindow::RestoreGeometry() {
  // Each value is applied before the next is read; the default is the window's own value.
  const char sep = '.';
  auto restore = [&](const SettingKey& key, double current, auto apply) {
    const std::string currentText = PlaceTwipsText(current, kLogPlace.text, sep);
    const std::string stored = context_.ReadSetting(key, currentText);
    // The window's own value changes nothing, and leaves the size to its frame when it shows.
    if (stored != currentText) (this->*apply)(ScanNumber(stored));
  };
  restore(kLogPlace.height, OuterHeightTwips(), &MessageLogWindow::SetOuterHeightTwips);
  restore(kLogPlace.width, OuterWidthTwips(), &MessageLogWindow::SetOuterWidthTwips);
  restore(kLogPlace.top, TopTwips(), &MessageLogWindow::SetTopTwips);
  restore(kLogPlace.left, LeftTwips(), &MessageLogWindow::SetLeftTwips);
  // A stored place from another screen, or one no screen holds, is brought onto this one.
  const QRect frame(pos(), frameGeometry().size());
  const QRect fitted = FitOnScreen(frame);
  if (fitted.height() != frame.height()) SetOuterHeightTwips(PixelsToTwips(fitted.height()));
  if (fitted.width() != frame.width()) SetOuterWidthTwips(PixelsToTwips(fitted.width()));
  if (fitted.topLeft() != frame.topLeft()) move(fitted.topLeft());
}

void MessageLogWindow::SaveGeometry() {
  const TwipsPlace place{OuterHeightTwips(), OuterWidthTwips(), TopTwips(), LeftTwips()};
  SaveWindowPlace(
      kLogPlace, place, context_.decimalSeparator,
      [this](const SettingKey& key, const std::string& text) { context_.WriteSetting(key, text); });
}

void MessageLogWindow::CopyToClipboard() {
  const QLocale locale;
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QStringLiteral(" t"));  // no time zone
  const QDateTime now = QDateTime::currentDateTime();
  const QString line = QStringLiteral("Copied to Clipboard ") +
                       locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                       locale.toString(now.time(), timeFormat) + QLatin1Char(' ') + ProgramTitle() +
                       QStringLiteral(" V") + QStringLiteral(KESTROVA_VERSION_TEXT) +
                       QStringLiteral("\r\n");
  AddMessage(context_, line);
  QClipboard* clipboard = QApplication::clipboard();
  clipboard->clear();
  clipboard->setText(LogText());
}

void MessageLogWindow::LayOut() {
  // Measured in the client area, whatever frame the window system draws around it: the log
  // fills it down to the buttons, which stay 410 twips above its bottom.
  const int buttonTop = height() - TwipsToPixels(kButtonsAboveBottomTwips);
  txtErrors->setGeometry(
      TwipsToPixels(kLogMarginTwips), TwipsToPixels(kLogMarginTwips),
      std::max(1, width() - TwipsToPixels(kLogMarginTwips + kLogRightMarginTwips)),
      std::max(1, buttonTop - TwipsToPixels(kLogAboveButtonsTwips + kLogMarginTwips)));
  for (QPushButton* button : {cmdClose, cmdSetPosition, cmdClearMessages, cmdCopyToClipboard}) {
    button->move(button->x(), buttonTop);
  }
}

void MessageLogWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isMinimized()) return;
  if (OuterHeightTwips() < kMinimumHeight) SetOuterHeightTwips(kMinimumHeight);
  LayOut();
}

void MessageLogWindow::closeEvent(QCloseEvent* event) {
  context_.state.ErrorListShown = false;
  if (shownWindow == this) shownWindow = nullptr;
  event->accept();
}

}  // namespace kestrova
