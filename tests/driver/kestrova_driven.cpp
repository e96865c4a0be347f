// A test-only build of Kestrova that acts as a user would once its main window shows, for the
// whole-process tests and the screenshots. The program users run has no such hooks.
//   kestrova-driven --start-then-close MS   clicks Start, closes the main window MS later
//   kestrova-driven --show quick|full|log   opens that window
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "app/app_context.h"
#include "app/main_window.h"
#include "app/program.h"
#include "app/run_kestrova.h"
#include "log/message_log_window.h"

namespace {

void Drive(const QStringList& arguments, kestrova::Program& program) {
  kestrova::MainWindow& window = program.Window();
  const auto value = [&arguments](const QString& option) {
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
  };
  if (const QString closeAfter = value(QStringLiteral("--start-then-close")); !closeAfter.isEmpty()) {
    QTimer::singleShot(0, &window, [&window] { window.cmdContinuous->click(); });
    QTimer::singleShot(closeAfter.toInt(), &window, [&window] { window.close(); });
    return;
  }
  const QString shown = value(QStringLiteral("--show"));
  if (shown == QStringLiteral("quick")) {
    QTimer::singleShot(0, &window, [&window] { window.mnuCalibrate->trigger(); });
  } else if (shown == QStringLiteral("full")) {
    QTimer::singleShot(0, &window, [&window] { window.mnuFullCalibrate->trigger(); });
  } else if (shown == QStringLiteral("log")) {
    kestrova::AppContext& context = program.Context();
    QTimer::singleShot(0, &window, [&context] {
      kestrova::AddMessage(context, QStringLiteral("Kestrova V1.0.0 started"));
    });
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  return kestrova::RunKestrova([&arguments](kestrova::Program& program) { Drive(arguments, program); });
}
