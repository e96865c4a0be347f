// Runs Kestrova as its users start it.
#include "app/run_kestrova.h"

#include <csignal>
#include <cstdlib>

#include <QApplication>
#include <QStyleFactory>

#include "app/main_window.h"
#include "app/program.h"
#include "app/program_icon.h"
#include "app/single_instance.h"
#include "app/termination_requests.h"
#include "kestrova_version.h"
#include "settings/settings_store.h"
#include "ui/app_context.h"
#include "ui/layout_font.h"
#include "ui/qt_prompter.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

void ConfigureApplication() {
  QApplication::setApplicationName(ProgramTitle());
  QApplication::setApplicationVersion(QStringLiteral(KESTROVA_VERSION_TEXT));
  QApplication::setWindowIcon(ProgramIcon());
  // The desktop entry's name: the desktop shows its icon for the windows.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kestrova.Kestrova"));
  // Fusion paints a button's fill colour on every platform.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The windows were laid out for an 8 point face: a user's larger face scales them with it.
  UseLayoutFont(QApplication::font());
}

}  // namespace

int RunKestrova(const std::function<void(Program&)>& started, Prompter* givenPrompter) {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // a write to a reader that has gone fails; it never ends us
#endif
  ConfigureApplication();
  QtPrompter realPrompter;
  Prompter& prompter = givenPrompter != nullptr ? *givenPrompter : realPrompter;
  // A second copy started by mistake would fight the first over the port and the published
  // values: it says so and ends before it touches either.
  SingleInstance instance;
  if (instance.Acquire() == InstanceLock::HeldElsewhere) {
    prompter.ShowMessage(QString::fromLatin1(kAlreadyRunningText), PromptButtons::Ok,
                         PromptIcon::Exclamation);
    return 0;
  }

  const std::unique_ptr<SettingsStore> store = CreatePlatformSettingsStore();
  AppContext context(*store, prompter);
  context.decimalSeparator = LocaleDecimalSeparator();
  // The end comes at once, from wherever it is asked for; the lock goes first.
  context.endProgram = [&instance] {
    instance.Release();
    std::_Exit(0);
  };

  Program program(context);
  // Asked to end by the system, the program ends as its main window's closing ends it: the
  // port closed and "Active" = "N" for the companion program.
  const TerminationRequests termination([&program] { program.Window().close(); });
  program.Load();
  program.Show();
  if (started) started(program);
  return QApplication::exec();
}

}  // namespace kestrova
