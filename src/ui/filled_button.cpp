// A push button whose face is filled flat with one colour.
#include "ui/filled_button.h"

#include <QApplication>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kestrova {

namespace {

constexpr int kBevelPixels = 2;  // the style's frame, left as the style draws it

}  // namespace

FilledButton::FilledButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent), fill_(QApplication::palette().color(QPalette::Button)) {}

void FilledButton::SetFill(const QColor& colour) {
  if (colour == fill_) return;
  fill_ = colour;
  update();
}

void FilledButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  // The style's bevel and frame, then the face in the one colour, then caption and focus.
  painter.drawControl(QStyle::CE_PushButtonBevel, option);
  painter.fillRect(rect().adjusted(kBevelPixels, kBevelPixels, -kBevelPixels, -kBevelPixels),
                   fill_);
  painter.drawControl(QStyle::CE_PushButtonLabel, option);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace kestrova
