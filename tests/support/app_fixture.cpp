// A fixture for window tests: a QApplication, a temporary settings store and working folder,
// a scripted prompter and the program's shared context, with the main window on demand.
#include "support/app_fixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStyleFactory>
#include <QWidget>

#include "calibration/cal_file.h"
#include "log/message_log_window.h"
#include "record/recording_control.h"

namespace kestrova::testing {

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "kestrova-test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: at process exit Qt's own globals are already gone, and a QApplication
  // destroyed after them crashes.
  new QApplication(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

QColor PaintedFill(QWidget* button) {
  const QImage picture = button->grab().toImage();
  return picture.pixelColor(4, picture.height() / 2);
}

void AppFixture::SetUp() {
  EnsureApplication();
  ASSERT_TRUE(root_.isValid());
  configDir_ = root_.filePath(QStringLiteral("config"));
  workDir_ = root_.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkpath(configDir_));
  ASSERT_TRUE(QDir().mkpath(workDir_));
  previousDir_ = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(workDir_));
  // Whatever looks for the user's configuration folder finds the test's.
  previousConfigHome_ = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", configDir_.toLocal8Bit());
  store_ = std::make_unique<IniSettingsStore>(configDir_.toStdString());
  context_ = std::make_unique<AppContext>(*store_, prompter_);
  context_->endProgram = [this] { ++endProgramCalls_; };
  // Looked at from inside the loop's own yields, where a nested measurement runs.
  measurementBound_ = new QTimer(QApplication::instance());
  measurementBound_->setInterval(250);
  QObject::connect(measurementBound_, &QTimer::timeout, measurementBound_,
                   [this] { BoundMeasurement(); });
  measurementBound_->start();
}

void AppFixture::BoundMeasurement() {
  if (!program_ || !program_->Loop().Measuring()) {
    measuringSince_.reset();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!measuringSince_) measuringSince_ = now;
  if (now - *measuringSince_ <= longestMeasurement_) return;
  ADD_FAILURE() << "a measurement ran for more than " << longestMeasurement_.count()
                << " s; the test stopped it";
  measuringSince_.reset();
  context_->state.StopRequested = true;
}

void AppFixture::TearDown() {
  delete measurementBound_;
  measurementBound_ = nullptr;
  // The log window outlives no test: it belongs to the test's context.
  if (MessageLogWindow* log = MessageLogWindow::Shown()) log->close();
  QApplication::processEvents();
  for (int n = 1; n <= 16; ++n) qunsetenv(QByteArray("KESTROVA_COM" + QByteArray::number(n)));
  program_.reset();
  context_.reset();
  QDir::setCurrent(previousDir_);
  if (previousConfigHome_.isNull()) {
    qunsetenv("XDG_CONFIG_HOME");
  } else {
    qputenv("XDG_CONFIG_HOME", previousConfigHome_);
  }
}

Program& AppFixture::TheProgram(bool load) {
  if (!program_) {
    program_ = std::make_unique<Program>(*context_);
    // The recording's options dialog would wait for a user: tests keep the last choice unless
    // they answer it themselves.
    program_->Recording().AskIntervalWith(
        [](const RecordInterval& current, const QString&) { return current; });
    if (load) program_->Load();
  }
  return *program_;
}

std::string AppFixture::Setting(const std::string& key, const std::string& fallback) const {
  return store_->ReadSetting("Kestrova", "Settings", key, fallback);
}

std::string AppFixture::Published(const std::string& key, const std::string& fallback) const {
  return store_->ReadSetting("QelMeter", "Settings", key, fallback);
}

void AppFixture::StoreSetting(const std::string& key, const std::string& text) {
  ASSERT_TRUE(store_->WriteSetting("Kestrova", "Settings", key, text));
}

void AppFixture::PointComAt(int n, const std::string& device) {
  qputenv(QByteArray("KESTROVA_COM" + QByteArray::number(n)), QByteArray::fromStdString(device));
}

void AppFixture::WriteDefaultCalFile() const {
  WriteWorkFile(QStringLiteral("Default.cal"), QByteArray::fromStdString(DefaultCalFileText()));
}

QString AppFixture::WorkPath(const QString& name) const { return QDir(workDir_).filePath(name); }

void AppFixture::WriteWorkFile(const QString& name, const QByteArray& bytes) const {
  QFile file(WorkPath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray AppFixture::ReadWorkFile(const QString& name) const {
  QFile file(WorkPath(name));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void AppFixture::ServeEventsFor(int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace kestrova::testing
