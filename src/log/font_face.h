// The system's menu font, applied to every control of a window.
#pragma once

#include <QString>

class QWidget;

namespace kestrova {

class AppContext;

// The face name of the system's menu font, or empty text.
QString GetSystemFontName();
// Sets SystemFontName and applies it to every control of the window.
void ApplySystemFont(AppContext& context, QWidget& window);

}  // namespace kestrova
