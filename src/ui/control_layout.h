// Placing a window's controls by name at their designed positions, given in twips.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "ui/twips.h"

namespace kestrova {

// Names the control and puts it at `twips` (left, top, width, height), relative to its parent.
template <typename Control>
Control* PlaceControl(Control* control, const char* name, QRect twips) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
  return control;
}

inline QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, QRect twips,
                         Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = PlaceControl(new QLabel(QString::fromUtf8(caption), parent), name, twips);
  label->setAlignment(alignment);
  return label;
}

inline QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption,
                               QRect twips) {
  return PlaceControl(new QPushButton(QString::fromUtf8(caption), parent), name, twips);
}

}  // namespace kestrova
