// The program's font and the twip scale that goes with it.
#include "ui/layout_font.h"

#include <algorithm>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>

#include "ui/twips.h"

namespace kestrova {

QFont LayoutFont(const QFont& desktop) {
  QFont font = desktop;
  // A size in pixels (some desktops give one) is taken as it is.
  if (font.pointSizeF() > 0.0 && font.pointSizeF() < kLayoutPointSize) {
    font.setPointSizeF(kLayoutPointSize);
  }
  font.setStretch(QFont::SemiCondensed);
  return font;
}

double LayoutScale(const QFont& font) {
  // The heights are the faces' nominal sizes: the lines a face's metrics give are rounded to
  // whole pixels and lag behind its glyphs, which grow with the nominal size.
  const double points = font.pointSizeF() > 0.0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
  // A face whose glyphs grow faster still (hinting rounds each up) is followed by its width:
  // the alphabet's average, as dialog units measure it.
  QFont drawnFor = font;
  drawnFor.setPointSizeF(kLayoutPointSize);
  const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const double drawnWidth = QFontMetricsF(drawnFor).horizontalAdvance(alphabet);
  const double width = QFontMetricsF(font).horizontalAdvance(alphabet);
  const double byHeight = points > 0.0 ? points / kLayoutPointSize : 1.0;
  const double byWidth = drawnWidth > 0.0 ? width / drawnWidth : 1.0;
  return std::max({1.0, byHeight, byWidth});
}

void UseLayoutFont(const QFont& desktop) {
  const QFont font = LayoutFont(desktop);
  QApplication::setFont(font);
  SetTwipScale(LayoutScale(font));
}

}  // namespace kestrova
