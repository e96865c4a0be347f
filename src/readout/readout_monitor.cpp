// What the readout follows of every real reading: statistics, reference and limits.
#include "readout/readout_monitor.h"

#include "base/number_text.h"
#include "readout/readout_settings.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

// Carries a reading through the statistics and the limit watch, and keeps the reference, unit,
// offsets, limits and beep switch in step with the store. Follow hands the reading back with its
// limit state, while TellLimit passes a changed state on as a signal and, for a crossing, as a log
// line and a beep. Reload brings in what the store holds; the setters that signal do so after
// memory and store are both updated.
bool SameLimits(const LimitSettings& a, const LimitSettings& b) {
  return a.low == b.low && a.high == b.high && a.hysteresis == b.hysteresis;
}

}  // namespace

ReadoutMonitor::ReadoutMonitor(AppContext& context, QObject* parent)
    : QObject(parent), context_(context), resetAt_(std::chrono::steady_clock::now()) {}

void ReadoutMonitor::Reload() {
  const char separator = context_.decimalSeparator;
  const PerRange offsets = ReadRangeOffsets(context_.store, separator);
  // Compared before the next line overwrites the shared offsets; afterwards the two would be
  // equal.
  const bool offsetsChanged = offsets != context_.state.OffsetDb;
  context_.state.OffsetDb = offsets;
  reference_ = ReadRelativeReference(context_.store, separator);
  unit_ = ReadReadoutUnit(context_.store);
  beepOn_ = ReadLimitBeep(context_.store);
  const LimitSettings limits = ReadLimitSettings(context_.store, separator);
  // Applying limits sets the state back to None, so equal ones are skipped; otherwise a reload
  // during High would have the same crossing told again at the next reading.
  if (!SameLimits(limits, watch_.Limits())) ApplyLimits(limits);
  if (offsetsChanged) emit OffsetsChanged();
  emit Changed();
}

PublishedReading ReadoutMonitor::Follow(const PublishedReading& reading) {
  PublishedReading followed = reading;
  // Set before the limits are judged, because TellLimit puts this level in its log line.
  level_ = reading.levelDbm;
  statistics_.Add(reading.levelDbm);
  // Judged by the published level, so that the word always agrees with the number the
  // companion, the recording and the network are given.
  const LimitState before = watch_.State();
  const std::optional<float> published = TextToSingle(reading.levelText, context_.decimalSeparator);
  // If the published text does not parse as a number, the unrounded level is judged instead.
  followed.limit = watch_.Follow(published.value_or(reading.levelDbm));
  if (followed.limit != before) TellLimit(before);
  emit Changed();
  return followed;
}

std::chrono::steady_clock::duration ReadoutMonitor::SinceReset() const {
  return std::chrono::steady_clock::now() - resetAt_;
}

void ReadoutMonitor::ResetStatistics() {
  statistics_.Reset();
  // The steady clock does not follow changes to the system's time, so SinceReset cannot jump or go
  // negative.
  resetAt_ = std::chrono::steady_clock::now();
  emit Changed();
}

bool ReadoutMonitor::SetReferenceToLevel() {
  if (!level_) return false;
  reference_ = level_;
  WriteRelativeReference(context_.store, reference_, context_.decimalSeparator);
  emit Changed();
  return true;
}

void ReadoutMonitor::ClearReference() {
  reference_.reset();
  WriteRelativeReference(context_.store, reference_, context_.decimalSeparator);
  emit Changed();
}

std::optional<double> ReadoutMonitor::RelativeDb() const {
  if (!level_ || !reference_) return std::nullopt;
  // Two dBm levels differ by plain dB: -10 against a reference of -13 gives 3.
  return *level_ - *reference_;
}

void ReadoutMonitor::SetUnit(ReadoutUnit unit) {
  unit_ = unit;
  WriteReadoutUnit(context_.store, unit);
  emit Changed();
}

double ReadoutMonitor::OffsetDb(int range) const {
  // Ranges count from 1. An unknown one has no offset, so OffsetNote stays empty for it.
  if (range < 1 || range > kRangeCount) return 0.0;
  return context_.state.OffsetDb[range];
}

void ReadoutMonitor::SetOffset(int range, double offsetDb) {
  // An unknown range is dropped before it can index the array or reach the store, and nothing is
  // signalled.
  if (range < 1 || range > kRangeCount) return;
  context_.state.OffsetDb[range] = static_cast<float>(offsetDb);
  WriteRangeOffset(context_.store, range, offsetDb, context_.decimalSeparator);
  emit OffsetsChanged();
  emit Changed();
}

QString ReadoutMonitor::OffsetNote() const {
  const double offset = OffsetDb(context_.state.ActiveRange);
  if (offset == 0.0) return {};
  const QString digits =
      ToQString(ApplyNumberPattern(offset, NumberPattern::Level, context_.decimalSeparator));
  return QStringLiteral("offset %1%2 dB")
      .arg(offset > 0.0 ? QStringLiteral("+") : QString(), digits);
}

void ReadoutMonitor::SetLimits(const LimitSettings& limits) {
  WriteLimitSettings(context_.store, limits, context_.decimalSeparator);
  ApplyLimits(limits);
  emit Changed();
}

void ReadoutMonitor::SetBeep(bool on) {
  beepOn_ = on;
  WriteLimitBeep(context_.store, on);
}

void ReadoutMonitor::ApplyLimits(const LimitSettings& limits) {
  const LimitState before = watch_.State();
  watch_.SetLimits(limits);
  // The new limits leave the state at None until the next reading, so a change from Pass, Low or
  // High is signalled here, but without a log line or beep.
  if (watch_.State() != before) TellLimit(before);
}

void ReadoutMonitor::TellLimit(LimitState before) {
  const LimitState now = watch_.State();
  emit LimitChanged(QString::fromLatin1(LimitStateText(now)));
  // The signal goes out for every change of state, the log line and beep only for crossings: None
  // to Pass is silent, None to High is told.
  if (!IsLimitCrossing(before, now)) return;
  const char separator = context_.decimalSeparator;
  auto dbm = [separator](double level) {
    return ToQString(ApplyNumberPattern(level, NumberPattern::LevelDbm, separator));
  };
  const LimitSettings& limits = watch_.Limits();
  QString line;
  if (now == LimitState::High) {
    // High arises only while an upper limit is set, and Low only with a lower one, so the limit
    // can be dereferenced.
    line = QStringLiteral("HIGH: the level %1 is above the upper limit %2.")
               .arg(dbm(level_.value_or(0.0)), dbm(*limits.high));
  } else if (now == LimitState::Low) {
    line = QStringLiteral("LOW: the level %1 is below the lower limit %2.")
               .arg(dbm(level_.value_or(0.0)), dbm(*limits.low));
  } else {
    line = QStringLiteral("PASS: the level %1 is back within the limits.")
               .arg(dbm(level_.value_or(0.0)));
  }
  // Both callbacks are optional, and calling an empty std::function would throw.
  if (logMessage) logMessage(line);
  if (beepOn_ && beep) beep();
}

}  // namespace kestrova
