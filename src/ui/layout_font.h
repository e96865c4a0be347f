// The program's font and the twip scale that goes with it: the windows are laid out for an
// 8-point face; a user's larger face scales every window's twip geometry with it.
#pragma once

#include <QFont>

namespace kestrova {

// The size the windows' twip layout was drawn for.
inline constexpr double kLayoutPointSize = 8.0;

// The font the program uses for the user's `desktop` font: that face at its own size, or at
// 8 points when it is smaller, semi-condensed as the layout was drawn.
QFont LayoutFont(const QFont& desktop);
// How much larger than the layout's 8-point face `font` is: the ratio of their heights, their
// nominal sizes (or of their average widths, where the glyphs grow faster), never less than 1.
double LayoutScale(const QFont& font);
// Makes `desktop`'s layout font the application's and sets the twip scale for it. Called
// before any window is made.
void UseLayoutFont(const QFont& desktop);

}  // namespace kestrova
