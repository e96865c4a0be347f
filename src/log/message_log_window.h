// The message log window (object name "frmErrorList"): collects lines of text, copies them to
// the clipboard and remembers its size and position.
#pragma once

#include <optional>

#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kestrova {

class AppContext;

// Appends one line, showing the window first when it is not shown.
void AddMessage(AppContext& context, const QString& text);
// The same, the line stamped with the time of day ("14:03:07 ...").
void AddTimedMessage(AppContext& context, const QString& text);
// Shows the log as it stands, brought to the front: empty when nothing was logged since the
// window was last closed.
void ShowMessageLog(AppContext& context);

class MessageLogWindow final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLogLimit = 65000;      // characters kept before the log is emptied
  static constexpr int kMinimumHeight = 2000;  // twips

  explicit MessageLogWindow(AppContext& context);
  ~MessageLogWindow() override;

  // The window that AddMessage writes to, when it is shown.
  static MessageLogWindow* Shown();

  void Append(const QString& text);
  void Clear();
  // The whole text of the box, lines ended by CR LF: what Copy puts on the clipboard, notes the
  // user typed into it included.
  QString LogText() const;

  // The window's outer geometry (its frame included, once the window system has given it one)
  // in twips, as it is stored. A size set in twips reads back as exactly that size.
  double OuterHeightTwips() const;
  double OuterWidthTwips() const;
  double TopTwips() const;
  double LeftTwips() const;
  void SetOuterHeightTwips(double twips);
  void SetOuterWidthTwips(double twips);
  void SetTopTwips(double twips);
  void SetLeftTwips(double twips);

  QPlainTextEdit* txtErrors = nullptr;
  QPushButton* cmdSetPosition = nullptr;
  QPushButton* cmdClearMessages = nullptr;
  QPushButton* cmdCopyToClipboard = nullptr;
  QPushButton* cmdClose = nullptr;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RestoreGeometry();
  void SaveGeometry();
  void CopyToClipboard();
  void LayOut();
  QSize FrameExtra() const;
  void ApplyOuterSize();

  AppContext& context_;
  // The outer size last set in twips, kept while the window's size still matches it, so that a
  // stored size comes back to the twip and not to the nearest pixel.
  std::optional<double> heightTwips_;
  std::optional<double> widthTwips_;
  QSize appliedFrame_;  // the frame the outer size was applied with
};

}  // namespace kestrova
