// The "Record readings" menu flow: asks for the CSV file and which readings to record, starts
// and stops the recorder, and turns a failed write into one message naming the file while the
// measurement goes on.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "measure/published_reading.h"
#include "record/reading_recorder.h"
#include "record/record_interval.h"
#include "ui/app_context.h"

namespace kestrova {

class RecordingControl final : public QObject {
  Q_OBJECT
 public:
  // The save dialog's filter, in the prompter's "label|pattern" form.
  static constexpr char kFileFilter[] = "CSV files (*.csv)|*.csv";

  // Asks which readings to record, showing the last choice, for the file at `path`; nothing
  // when the user cancelled.
  using IntervalQuestion = std::function<std::optional<RecordInterval>(
      const RecordInterval& current, const QString& path)>;

  // The store keeps the last choice of readings ("RecordInterval").
  explicit RecordingControl(AppContext& context, QObject* parent = nullptr);
  ~RecordingControl() override;

  // The menu item: stops a recording that runs; otherwise asks for the file (".csv" is added
  // when the name lacks it), then which readings to record, and starts. RecordingChanged
  // follows once, also when a dialog was cancelled, so a checkable menu item that ticked
  // itself takes the right tick back.
  void Toggle();
  // Starts recording to the file as named, with the stored choice of readings. False, after
  // one message, when it cannot be opened.
  bool Start(const QString& path);
  // Replaces the options dialog (tests answer for the user).
  void AskIntervalWith(IntervalQuestion ask) { askInterval_ = std::move(ask); }
  void Stop();

  bool IsRecording() const { return recorder_.IsOpen(); }
  // The file being recorded, or the last one.
  QString FilePath() const { return path_; }
  // The recorder behind the flow, for a test to slow its forces.
  ReadingRecorder& Recorder() { return recorder_; }

  // Once per published reading; records it when the chosen interval takes it, does nothing
  // while not recording. A write that fails stops the recording, with one message, and returns.
  void Record(const PublishedReading& reading);

 signals:
  void RecordingChanged(bool recording);

 private:
  void SyncWhenIdle();
  void StopOnFailure(const std::error_code& error);

  AppContext& context_;
  IntervalQuestion askInterval_;
  ReadingRecorder recorder_;
  RecordingPace pace_;
  QTimer syncTimer_;  // forces the last lines to disk when the readings pause
  QString path_;
};

// The name chosen in the save dialog with ".csv" added when it does not end in it.
QString WithCsvSuffix(const QString& path);

}  // namespace kestrova
