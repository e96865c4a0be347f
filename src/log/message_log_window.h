// The message log window (object name "frmErrorList"): collects lines of text, copies them to
// the clipboard and remembers its size and position.
#pragma once

#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace kestrova {

class AppContext;

// Appends one line, showing the window first when it is not shown.
void AddMessage(AppContext& context, const QString& text);

class MessageLogWindow final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLogLimit = 65000;     // characters kept before the log is emptied
  static constexpr int kMinimumHeight = 2000;  // twips

  explicit MessageLogWindow(AppContext& context);
  ~MessageLogWindow() override;

  // The window that AddMessage writes to, when it is shown.
  static MessageLogWindow* Shown();

  void Append(const QString& text);
  void Clear();
  const QString& LogText() const { return log_; }

  // The window's outer geometry in twips, as it is stored.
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
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void RestoreGeometry();
  void SaveGeometry();
  void CopyToClipboard();
  void LayOut();
  int FrameExtraHeight() const;
  int FrameExtraWidth() const;

  AppContext& context_;
  QString log_;  // the log as it is copied: lines ended by CR LF
};

}  // namespace kestrova
