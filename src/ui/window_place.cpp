// A window's size and place as it is stored, in twips, and brought back onto the screen.
#include "ui/window_place.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "base/number_text.h"

namespace kestrova {

namespace {

// How much of a window a place must leave on the screen, at most: enough to grab it by.
constexpr int kKeptVisiblePixels = 100;

}  // namespace

std::string PlaceTwipsText(double twips, PlaceText text, char decimalSeparator) {
  if (text == PlaceText::Single) return SingleToText(static_cast<float>(twips), decimalSeparator);
  // Whole twips; the window's own geometry never comes near the limits, but nothing wraps.
  constexpr double kLimit = static_cast<double>(std::numeric_limits<int>::max());
  const double whole = std::isfinite(twips) ? std::clamp(std::round(twips), -kLimit, kLimit) : 0.0;
  return IntegerToText(static_cast<long long>(whole));
}

void SaveWindowPlace(const WindowPlaceKeys& keys, const TwipsPlace& place, char decimalSeparator,
                     const PlaceWriter& write) {
  write(keys.height, PlaceTwipsText(place.height, keys.text, decimalSeparator));
  write(keys.width, PlaceTwipsText(place.width, keys.text, decimalSeparator));
  write(keys.top, PlaceTwipsText(place.top, keys.text, decimalSeparator));
  write(keys.left, PlaceTwipsText(place.left, keys.text, decimalSeparator));
}

QRect FitInto(const QRect& frame, const QRect& available) {
  if (available.isEmpty()) return frame;
  const int width = std::clamp(frame.width(), 1, available.width());
  const int height = std::clamp(frame.height(), 1, available.height());
  const int keepWide = std::min(width, kKeptVisiblePixels);
  const int keepHigh = std::min(height, kKeptVisiblePixels);
  // In 64 bits: a place may be near the ends of int, and the bounds must not wrap.
  const long long left = std::clamp<long long>(frame.x(), available.left() - (width - keepWide),
                                               available.right() + 1 - keepWide);
  const long long top =
      std::clamp<long long>(frame.y(), available.top(), available.bottom() + 1 - keepHigh);
  return QRect(static_cast<int>(left), static_cast<int>(top), width, height);
}

QRect FitOnScreen(const QRect& frame) {
  // The centre in 64 bits, then brought into int: a far-off frame has no screen at its centre.
  const long long centreX = static_cast<long long>(frame.x()) + frame.width() / 2;
  const long long centreY = static_cast<long long>(frame.y()) + frame.height() / 2;
  constexpr long long kMax = std::numeric_limits<int>::max();
  const QPoint centre(static_cast<int>(std::clamp(centreX, -kMax, kMax)),
                      static_cast<int>(std::clamp(centreY, -kMax, kMax)));
  const QScreen* screen = QGuiApplication::screenAt(centre);
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return frame;
  return FitInto(frame, screen->availableGeometry());
}

void KeepOnScreen(QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect fitted = FitOnScreen(frame);
  if (fitted.size() != frame.size()) window.resize(window.size() - (frame.size() - fitted.size()));
  if (fitted.topLeft() != frame.topLeft()) window.move(fitted.topLeft());
}

}  // namespace kestrova
