// What the readout follows whether or not its window is open: the level of each real reading,
// its statistics since the last reset, the relative reference, and the limits with their
// crossings (a timed line in the message log, an optional beep, the state for the outputs).
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "measure/published_reading.h"
#include "readout/limit_watch.h"
#include "readout/readout_statistics.h"
#include "readout/readout_units.h"

namespace kestrova {

class AppContext;

class ReadoutMonitor final : public QObject {
  Q_OBJECT
 public:
  explicit ReadoutMonitor(AppContext& context, QObject* parent = nullptr);

  // Reads the offsets (into the shared state), the reference, the unit and the limits from the
  // store again; limits that did not change keep their state.
  void Reload();

  // Once per real published reading: judges it against the limits, counts it in the
  // statistics, and gives it back with its limit state for the recording and the network.
  PublishedReading Follow(const PublishedReading& reading);

  std::optional<double> LevelDbm() const { return level_; }
  const ReadoutStatistics& Statistics() const { return statistics_; }
  std::chrono::steady_clock::duration SinceReset() const;
  void ResetStatistics();

  // The reference takes the current level; empty when there is none yet.
  std::optional<double> Reference() const { return reference_; }
  bool SetReferenceToLevel();
  void ClearReference();
  // The current level less the reference, in dB; empty when either is missing.
  std::optional<double> RelativeDb() const;

  ReadoutUnit Unit() const { return unit_; }
  void SetUnit(ReadoutUnit unit);

  double OffsetDb(int range) const;
  // Stores and applies the offset of a range from the next reading on.
  void SetOffset(int range, double offsetDb);
  // "offset +30.0 dB" while the active range's offset is not 0, else empty.
  QString OffsetNote() const;

  const LimitSettings& Limits() const { return watch_.Limits(); }
  void SetLimits(const LimitSettings& limits);
  LimitState Limit() const { return watch_.State(); }
  bool Beep() const { return beepOn_; }
  void SetBeep(bool on);

  // How a crossing is told; the program gives the message log and the system's sound.
  std::function<void(const QString&)> logMessage;
  std::function<void()> beep;

 signals:
  // After every followed reading and every change; the window paces its painting itself.
  void Changed();
  // The limit state's word changed: "pass", "low", "high", or "" when no limit is set.
  void LimitChanged(const QString& text);
  // An offset changed (by the user or a reload).
  void OffsetsChanged();

 private:
  void ApplyLimits(const LimitSettings& limits);
  void TellLimit(LimitState before);

  AppContext& context_;
  ReadoutStatistics statistics_;
  std::chrono::steady_clock::time_point resetAt_;
  LimitWatch watch_;
  std::optional<double> level_;
  std::optional<double> reference_;
  ReadoutUnit unit_ = ReadoutUnit::Dbm;
  bool beepOn_ = false;
};

}  // namespace kestrova
