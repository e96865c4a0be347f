// Holds a window's repainting to the display's pace.
#include "ui/paint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kestrova {

PaintPacer::PaintPacer(QWidget& window) : QObject(&window), window_(window) {
  later_.setSingleShot(true);
  later_.setTimerType(Qt::PreciseTimer);
  connect(&later_, &QTimer::timeout, this, &PaintPacer::PaintNow);
  window_.installEventFilter(this);
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event) {
  // Qt asks a window to repaint what changed by one such request at a time; the next one
  // comes only after it has been served, so a request put off here is asked again below.
  if (watched != &window_ || event->type() != QEvent::UpdateRequest) return false;
  // The clock is read once: a second, later read could leave the held repaint a negative
  // wait, which the timer refuses, and the last change would stay unpainted.
  const auto now = clock();
  const auto sincePaint = now - lastPaint_;
  // The request the held timer posts is let through whatever the clock says, so that a held
  // change is painted even by a clock that seems to stand still.
  if (!painted_ || due_ || sincePaint >= kFrame || sincePaint < kFrame.zero()) {
    painted_ = true;
    due_ = false;
    lastPaint_ = now;
    return false;
  }
  ++held_;
  if (!later_.isActive()) {
    later_.start(std::chrono::ceil<std::chrono::milliseconds>(kFrame - sincePaint));
  }
  return true;
}

void PaintPacer::PaintNow() {
  due_ = true;
  QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

}  // namespace kestrova
