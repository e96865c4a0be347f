// A window's size and place as it is stored, in twips: one helper for the windows that remember
// theirs, each set of keys keeping the text form it has always been written in.
#pragma once

#include <functional>
#include <string>

#include <QRect>

#include "settings/setting_keys.h"

class QWidget;

namespace kestrova {

// How a set of keys holds its twips: a single-precision number in the user's decimal form (the
// message log's "4500" or "1234,5"), or whole twips (the trend's "4500").
enum class PlaceText { Single, WholeTwips };

struct WindowPlaceKeys {
  const SettingKey& height;
  const SettingKey& width;
  const SettingKey& top;
  const SettingKey& left;
  PlaceText text;
};

// A place in twips: what a window stores and restores.
struct TwipsPlace {
  double height = 0.0;
  double width = 0.0;
  double top = 0.0;
  double left = 0.0;
};

// The text `twips` is stored as in keys of the form `text`.
std::string PlaceTwipsText(double twips, PlaceText text, char decimalSeparator);

// Writes height, width, top and left, in this order, each as its keys' text.
using PlaceWriter = std::function<void(const SettingKey& key, const std::string& text)>;
void SaveWindowPlace(const WindowPlaceKeys& keys, const TwipsPlace& place, char decimalSeparator,
                     const PlaceWriter& write);

// A stored frame (in pixels) brought onto `available`: no larger than it, and placed so that
// its top edge stays inside (the title can be grabbed) and at least a part of it shows.
QRect FitInto(const QRect& frame, const QRect& available);
// The same on the available area of the screen the frame's centre is on, else the primary one.
QRect FitOnScreen(const QRect& frame);
// Fits a shown window's frame onto its screen, the frame the window system drew included.
void KeepOnScreen(QWidget& window);

}  // namespace kestrova
