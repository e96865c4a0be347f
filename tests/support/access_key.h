// Pressing a window's access key as a user does (Alt and the key), to the widget that has the
// focus, and waiting for the click it brings.
#pragma once

#include <Qt>

namespace kestrova::testing {

// Alt+`key` to the focus widget. A button's access key presses it at once and releases it,
// which clicks it, a moment later: this returns once no button is held down.
void PressAccessKey(Qt::Key key);

}  // namespace kestrova::testing
