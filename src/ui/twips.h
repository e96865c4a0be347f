// Window geometry is given in twips (1/1440 inch); these convert with the screen's logical DPI
// and the one scale factor the program's font asks for (see ui/layout_font.h).
#pragma once

#include <QRect>

namespace kestrova {

int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);
QRect TwipsRect(int left, int top, int width, int height);

// Every conversion above is scaled by this factor: 1 for the face the windows were laid out
// for, more for a larger one, so that a window and its captions grow together.
void SetTwipScale(double scale);
double TwipScale();

}  // namespace kestrova
