// A test-only build of Kestrova that acts as a user would once its main window shows, for the
// whole-process tests and the screenshots. The program users run has no such hooks.
//   kestrova-driven --start-then-close MS   clicks Start, closes the main window MS later
//   kestrova-driven --start                 clicks Start
//   kestrova-driven --show quick|full|log|trend   opens that window
//   kestrova-driven --print-boxes           every message box is printed and answered at once
//   kestrova-driven --log-to FILE           the message log's text goes to FILE as it grows
//   kestrova-driven --print-status          every new status text is printed ("STATUS <text>")
#include <cstdio>
#include <memory>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include "app/main_window.h"
#include "app/program.h"
#include "app/run_kestrova.h"
#include "log/message_log_window.h"
#include "ui/app_context.h"
#include "ui/prompter.h"

namespace {

// Prints each message on one line ("MESSAGE <text>", line breaks as " | ") and answers OK,
// or No to a question; file dialogs are cancelled.
class PrintingPrompter final : public kestrova::Prompter {
 public:
  kestrova::PromptAnswer ShowMessage(const QString& text, kestrova::PromptButtons buttons,
                                     kestrova::PromptIcon) override {
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    std::printf("MESSAGE %s\n", line.toUtf8().constData());
    std::fflush(stdout);
    return buttons == kestrova::PromptButtons::YesNo ? kestrova::PromptAnswer::No
                                                     : kestrova::PromptAnswer::Ok;
  }
  std::optional<QString> ChooseFileToSave(const QString&, const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> ChooseFileToOpen(const QString&, const QString&) override {
    return std::nullopt;
  }
};

QString Value(const QStringList& arguments, const QString& option) {
  const qsizetype at = arguments.indexOf(option);
  return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

void Drive(const QStringList& arguments, kestrova::Program& program) {
  kestrova::MainWindow& window = program.Window();
  if (const QString logFile = Value(arguments, QStringLiteral("--log-to")); !logFile.isEmpty()) {
    auto* copier = new QTimer(&window);
    QObject::connect(copier, &QTimer::timeout, copier, [logFile] {
      static QString copied;
      const kestrova::MessageLogWindow* log = kestrova::MessageLogWindow::Shown();
      const QString text = log != nullptr ? log->LogText() : QString();
      if (text == copied) return;
      copied = text;
      QFile file(logFile);
      if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
    });
    copier->start(100);
  }
  if (arguments.contains(QStringLiteral("--print-status"))) {
    // Looked at in every turn of the event loop, and so in every pass's yield: each pass's
    // status is seen before the next pass sets its own.
    auto* watcher = new QTimer(&window);
    QObject::connect(watcher, &QTimer::timeout, watcher, [&window] {
      static QString printed;
      const QString text = window.lblStatus->text();
      if (text == printed) return;
      printed = text;
      std::printf("STATUS %s\n", text.toUtf8().constData());
      std::fflush(stdout);
    });
    watcher->start(0);
  }
  const QString closeAfter = Value(arguments, QStringLiteral("--start-then-close"));
  if (!closeAfter.isEmpty() || arguments.contains(QStringLiteral("--start"))) {
    QTimer::singleShot(0, &window, [&window] { window.cmdContinuous->click(); });
  }
  if (!closeAfter.isEmpty()) {
    QTimer::singleShot(closeAfter.toInt(), &window, [&window] { window.close(); });
    return;
  }
  const QString shown = Value(arguments, QStringLiteral("--show"));
  if (shown == QStringLiteral("quick")) {
    QTimer::singleShot(0, &window, [&window] { window.mnuCalibrate->trigger(); });
  } else if (shown == QStringLiteral("full")) {
    QTimer::singleShot(0, &window, [&window] { window.mnuFullCalibrate->trigger(); });
  } else if (shown == QStringLiteral("trend")) {
    QTimer::singleShot(0, &window, [&window] { window.mnuTrend->trigger(); });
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
  const auto printing = std::make_unique<PrintingPrompter>();
  return kestrova::RunKestrova(
      [&arguments](kestrova::Program& program) { Drive(arguments, program); },
      arguments.contains(QStringLiteral("--print-boxes")) ? printing.get() : nullptr);
}
