// The status light: a filled circle whose colour tells the state of the meter link.
#include "ui/status_light.h"

#include <QPainter>

namespace kestrova {

StatusLight::StatusLight(QWidget* parent) : QWidget(parent) {}

void StatusLight::SetFillColor(const QColor& colour) {
  if (colour == fill_) return;
  fill_ = colour;
  update();
}

void StatusLight::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(fill_);
  const int side = qMin(width(), height()) - 1;
  painter.drawEllipse(QRect((width() - side) / 2, (height() - side) / 2, side, side));
}

}  // namespace kestrova
