// Kestrova: links the power meter to the companion plotting program.
#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/qt_prompter.h"
#include "app/qt_text.h"
#include "app/settings_store.h"
#include "log/message_log_window.h"

namespace {

// The program's icon: the status light, lit, over a meter's needle.
QIcon ProgramIcon() {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(QColor(0, 255, 0));
  painter.drawEllipse(QRectF(3, 3, 26, 26));
  painter.drawLine(QPointF(16, 16), QPointF(24, 8));
  painter.end();
  return QIcon(picture);
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrova"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
  QApplication::setWindowIcon(ProgramIcon());
  // Fusion paints a button's fill colour on every platform.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The windows were laid out for an 8 point face; larger ones would clip their captions.
  QFont compact = QApplication::font();
  compact.setPointSize(8);
  compact.setStretch(QFont::SemiCondensed);
  QApplication::setFont(compact);

  auto store = kestrova::CreatePlatformSettingsStore();
  kestrova::QtPrompter prompter;
  kestrova::AppContext context(*store, prompter);
  context.decimalSeparator = kestrova::LocaleDecimalSeparator();

  kestrova::MainWindow window(context);
  window.Load();
  window.ShowCentred();

  // For the whole-process tests and the screenshots, without a mouse:
  //   KESTROVA_SELFTEST=start-then-close:<ms>  clicks Start, closes the window <ms> later;
  //   KESTROVA_SELFTEST=show:quick|full|log    opens that window.
  const QString selfTest = qEnvironmentVariable("KESTROVA_SELFTEST");
  const QString startThenClose = QStringLiteral("start-then-close:");
  if (selfTest.startsWith(startThenClose)) {
    const int closeAfter = selfTest.mid(startThenClose.size()).toInt();
    QTimer::singleShot(0, &window, [&window] { window.cmdContinuous->click(); });
    QTimer::singleShot(closeAfter, &window, [&window] { window.close(); });
  } else if (selfTest == QStringLiteral("show:quick")) {
    QTimer::singleShot(0, &window, [&window] { window.mnuCalibrate->trigger(); });
  } else if (selfTest == QStringLiteral("show:full")) {
    QTimer::singleShot(0, &window, [&window] { window.mnuFullCalibrate->trigger(); });
  } else if (selfTest == QStringLiteral("show:log")) {
    QTimer::singleShot(0, &window, [&context] {
      kestrova::AddMessage(context, QStringLiteral("Kestrova V1.0.0 started"));
    });
  }
  return QApplication::exec();
}
