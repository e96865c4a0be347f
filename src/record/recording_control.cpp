// The "Record readings" menu flow: asks for the CSV file, starts and stops the recorder, and
// turns a failed write into one message naming the file while the measurement goes on.
#include "record/recording_control.h"

#include <QDir>
#include <QFileInfo>

#include "record/record_options_dialog.h"

namespace kestrova {

namespace {

// Drives one recording at a time, from the menu item to the recorder. Toggle asks for the file and
// the interval, stores the interval and calls Start; Record then hands the recorder the readings
// the pace takes, while a timer keeps forces going between them. An error from either route ends
// in StopOnFailure. Whether a recording runs is read from the recorder's open file, so no second
// flag has to be kept in step.
QString Reason(const std::error_code& error) {
  return QString::fromLocal8Bit(error.message().c_str());
}

QString Shown(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

// The suffix is added, not exchanged: "run.CSV" stays as it is, "run.txt" becomes "run.txt.csv".
QString WithCsvSuffix(const QString& path) {
  if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) return path;
  return path + QStringLiteral(".csv");
}

RecordingControl::RecordingControl(AppContext& context, QObject* parent)
    : QObject(parent), context_(context), askInterval_(AskRecordInterval) {
  syncTimer_.setInterval(ReadingRecorder::kSyncInterval);
  connect(&syncTimer_, &QTimer::timeout, this, &RecordingControl::SyncWhenIdle);
}

RecordingControl::~RecordingControl() = default;

void RecordingControl::Toggle() {
  const bool wasRecording = IsRecording();
  if (wasRecording) {
    Stop();
  } else {
    const QString folder = path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
    const std::optional<QString> chosen =
        context_.prompter.ChooseFileToSave(folder, QString::fromLatin1(kFileFilter));
    if (chosen && !chosen->isEmpty()) {
      const QString path = WithCsvSuffix(*chosen);
      const std::optional<RecordInterval> interval =
          askInterval_(ParseRecordInterval(context_.ReadSetting(setting::kRecordInterval)), path);
      if (interval) {
        // Has to be stored before Start, which reads the interval back from the setting and takes
        // only the path.
        context_.WriteSetting(setting::kRecordInterval, RecordIntervalText(*interval));
        Start(path);
      }
    }
  }
  // Start and Stop signal a change themselves; this covers a cancelled dialog or a file that did
  // not open, where the state is as before.
  if (IsRecording() == wasRecording) emit RecordingChanged(wasRecording);
}

bool RecordingControl::Start(const QString& path) {
  // Comes before path_ changes, because Stop names path_ in its message.
  if (IsRecording()) Stop();
  path_ = path;
  if (const std::error_code error = recorder_.Open(path.toStdString())) {
    context_.prompter.ShowMessage(
        QStringLiteral("Kestrova cannot record the readings to %1:\r\n%2.")
            .arg(Shown(path), Reason(error)),
        PromptButtons::Ok, PromptIcon::Exclamation);
    return false;
  }
  // A new pace remembers nothing of the previous recording, so the first reading is taken whatever
  // the interval.
  pace_ = RecordingPace(ParseRecordInterval(context_.ReadSetting(setting::kRecordInterval)));
  syncTimer_.start();
  emit RecordingChanged(true);
  return true;
}

void RecordingControl::Stop() {
  if (!IsRecording()) return;
  syncTimer_.stop();
  const std::error_code error = recorder_.Close();
  emit RecordingChanged(false);
  if (error) {
    context_.prompter.ShowMessage(
        QStringLiteral("The last readings may not have reached %1:\r\n%2.")
            .arg(Shown(path_), Reason(error)),
        PromptButtons::Ok, PromptIcon::Exclamation);
  }
}

void RecordingControl::Record(const PublishedReading& reading) {
  // The pace is asked last, and only while recording, since taking a reading moves its beat or its
  // remembered level.
  if (!IsRecording() || !pace_.Takes(reading, std::chrono::steady_clock::now())) return;
  if (const std::error_code error = recorder_.Append(reading)) StopOnFailure(error);
}

void RecordingControl::SyncWhenIdle() {
  if (const std::error_code error = recorder_.SyncIfDue()) StopOnFailure(error);
}

// Stop would return at once here, as the file is already closed, so the timer, the signal and the
// message are dealt with separately.
void RecordingControl::StopOnFailure(const std::error_code& error) {
  // The recorder has closed the file; the state is settled before the message, whose own
  // event loop may serve a nested pass of the measurement.
  syncTimer_.stop();
  emit RecordingChanged(false);
  context_.prompter.ShowMessage(
      QStringLiteral("Recording stopped: the readings could not be written to %1:\r\n%2.\r\n"
                     "The measurement goes on.")
          .arg(Shown(path_), Reason(error)),
      PromptButtons::Ok, PromptIcon::Exclamation);
}

}  // namespace kestrova
