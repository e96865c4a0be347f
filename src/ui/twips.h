// Window geometry is given in twips (1/1440 inch); these convert with the screen's logical DPI.
#pragma once

#include <QRect>

namespace kestrova {

int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);
QRect TwipsRect(int left, int top, int width, int height);

}  // namespace kestrova
