// What of a window's texts does not show whole.
#include "support/cut_texts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

namespace kestrova::testing {

namespace {

QString Name(const QWidget& widget) {
  return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className())
                                       : widget.objectName();
}

// The room a button's caption has: the button less the style's frame and margin, as the style
// counts them for the size a caption asks for, and for a check box its mark and the space
// beside it.
int CaptionRoom(const QAbstractButton& button) {
  const QStyle* style = button.style();
  if (qobject_cast<const QCheckBox*>(&button) != nullptr) {
    return button.width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) -
           style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &button);
  }
  return button.width() - style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &button) -
         2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &button);
}

}  // namespace

QStringList CutTexts(const QWidget& window) {
  QStringList cut;
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    if (label->text().isEmpty() || !label->isVisibleTo(&window)) continue;
    const QFontMetrics metrics(label->font());
    const int frame = 2 * label->frameWidth() + 2 * label->margin();
    const bool fits = label->wordWrap()
                          ? label->heightForWidth(label->width()) <= label->height()
                          : metrics.horizontalAdvance(label->text()) <= label->width() - frame &&
                                metrics.height() <= label->height() - frame;
    if (!fits) cut << Name(*label) + QStringLiteral(": ") + label->text();
  }
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (button->text().isEmpty() || !button->isVisibleTo(&window)) continue;
    QString caption = button->text();
    caption.remove(QLatin1Char('&'));
    const QFontMetrics metrics(button->font());
    if (metrics.horizontalAdvance(caption) > CaptionRoom(*button) ||
        metrics.height() > button->height()) {
      cut << Name(*button) + QStringLiteral(": ") + caption;
    }
  }
  // Nothing reaches outside its parent, or over a control beside it.
  for (const QWidget* widget : window.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&window) || widget->isWindow()) continue;
    const QWidget* parent = widget->parentWidget();
    if (parent == nullptr || widget->objectName().isEmpty()) continue;
    if (!parent->rect().contains(widget->geometry())) {
      cut << Name(*widget) + QStringLiteral(" reaches outside ") + Name(*parent);
    }
    for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (sibling <= widget || sibling->objectName().isEmpty() || !sibling->isVisibleTo(&window)) {
        continue;
      }
      if (sibling->geometry().intersects(widget->geometry())) {
        cut << Name(*widget) + QStringLiteral(" overlaps ") + Name(*sibling);
      }
    }
  }
  return cut;
}

}  // namespace kestrova::testing
