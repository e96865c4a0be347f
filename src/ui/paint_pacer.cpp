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
  if (!sincePaint_.isValid() || sincePaint_.elapsed() >= kFrameMilliseconds) {
    sincePaint_.restart();
    return false;
  }
  ++held_;
  if (!later_.isActive()) {
    later_.start(kFrameMilliseconds - static_cast<int>(sincePaint_.elapsed()));
  }
  return true;
}

void PaintPacer::PaintNow() {
  QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

}  // namespace kestrova
