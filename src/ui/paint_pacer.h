// Holds a window's repainting to the display's pace. Its labels may change on every pass of the
// measurement loop, some 200 times a second; what changed is painted at most once a frame, and
// the last change always within one.
#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

class QWidget;

namespace kestrova {

class PaintPacer final : public QObject {
  Q_OBJECT
 public:
  static constexpr int kFrameMilliseconds = 16;  // 60 frames a second, a common display's

  // Watches `window`'s requests to repaint; it belongs to the window.
  explicit PaintPacer(QWidget& window);

  int Held() const { return held_; }  // requests put off so far, for a test to see

  // The clock the pace is kept by; a test may script it.
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintNow();

  QWidget& window_;
  static constexpr std::chrono::milliseconds kFrame{kFrameMilliseconds};
  bool painted_ = false;
  bool due_ = false;  // the held frame is over: the next request paints
  std::chrono::steady_clock::time_point lastPaint_{};
  QTimer later_;
  int held_ = 0;
};

}  // namespace kestrova
