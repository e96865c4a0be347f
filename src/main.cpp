// Kestrova: links the power meter to the companion plotting program.
#include <QApplication>
#include <QPushButton>
#include <QStyleFactory>
#include <QTimer>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/qt_prompter.h"
#include "app/qt_text.h"
#include "app/settings_store.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrova"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
  // Fusion paints a button's fill colour on every platform.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

  auto store = kestrova::CreatePlatformSettingsStore();
  kestrova::QtPrompter prompter;
  kestrova::AppContext context(*store, prompter);
  context.decimalSeparator = kestrova::LocaleDecimalSeparator();

  kestrova::MainWindow window(context);
  window.Load();
  window.ShowCentred();

  // For the whole-process tests: KESTROVA_SELFTEST=start-then-close:<ms> clicks Start and closes
  // the window <ms> later, from inside the running measurement.
  const QString selfTest = qEnvironmentVariable("KESTROVA_SELFTEST");
  const QString startThenClose = QStringLiteral("start-then-close:");
  if (selfTest.startsWith(startThenClose)) {
    const int closeAfter = selfTest.mid(startThenClose.size()).toInt();
    QTimer::singleShot(0, &window, [&window] { window.cmdContinuous->click(); });
    QTimer::singleShot(closeAfter, &window, [&window] { window.close(); });
  }
  return QApplication::exec();
}
