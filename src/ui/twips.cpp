// Window geometry is given in twips (1/1440 inch); these convert with the screen's logical DPI.
#include "ui/twips.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kestrova {

namespace {

double twipScale = 1.0;

// Pixels a twip takes: the screen's logical DPI and the font's scale.
double PixelsPerTwip() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
  return (dpi > 0.0 ? dpi : 96.0) * twipScale / 1440.0;
}

}  // namespace

int TwipsToPixels(double twips) {
  // Stored geometry may hold any number: it is held to what a widget can be, never wrapped.
  constexpr double kLimit = QWIDGETSIZE_MAX;
  const double pixels = twips * PixelsPerTwip();
  if (!std::isfinite(pixels)) return 0;
  return static_cast<int>(std::lround(std::clamp(pixels, -kLimit, kLimit)));
}

double PixelsToTwips(int pixels) { return pixels / PixelsPerTwip(); }

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

void SetTwipScale(double scale) { twipScale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0; }

double TwipScale() { return twipScale; }

}  // namespace kestrova
