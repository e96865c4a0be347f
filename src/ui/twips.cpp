// Window geometry is given in twips (1/1440 inch); these convert with the screen's logical DPI.
#include "ui/twips.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace kestrova {

namespace {

double LogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return dpi > 0.0 ? dpi : 96.0;
}

}  // namespace

int TwipsToPixels(double twips) {
  return static_cast<int>(std::lround(twips * LogicalDpi() / 1440.0));
}

double PixelsToTwips(int pixels) { return pixels * 1440.0 / LogicalDpi(); }

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

}  // namespace kestrova
