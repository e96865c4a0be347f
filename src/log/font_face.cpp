// The system's menu font, applied to every control of a window.
#include "log/font_face.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

QString GetSystemFontName() {
#ifdef Q_OS_WIN
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) != 1) {
    return {};
  }
  const char* face = metrics.lfMenuFont.lfFaceName;
  return QString::fromLocal8Bit(face, static_cast<qsizetype>(qstrnlen(face, LF_FACESIZE)));
#else
  return QApplication::font("QMenu").family();
#endif
}

void ApplySystemFont(AppContext& context, QWidget& window) {
  const QString face = GetSystemFontName();
  context.state.SystemFontName = face.toStdString();
  // An empty name (the query failed) leaves every control with the font it has.
  if (face.isEmpty()) return;
  for (QWidget* control : window.findChildren<QWidget*>()) {
    QFont font = control->font();
    font.setFamily(face);
    control->setFont(font);
  }
}

}  // namespace kestrova
