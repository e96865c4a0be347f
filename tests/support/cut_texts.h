// What of a window's texts does not show whole: a caption wider or taller than its control, or
// a control that reaches outside its parent or over a sibling.
#pragma once

#include <QStringList>

class QWidget;

namespace kestrova::testing {

// One line for each text cut off in `window` as it is laid out now; empty when all show whole.
QStringList CutTexts(const QWidget& window);

}  // namespace kestrova::testing
