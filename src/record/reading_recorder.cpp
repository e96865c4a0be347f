// Records the published readings to a CSV file, one line each: each line goes to the operating
// system as it is written, and the file is forced to disk about once a second.
#include "record/reading_recorder.h"

#include <cstdio>
#include <ctime>

#include "base/number_text.h"

namespace kestrova {

namespace {

bool BrokenDown(std::time_t seconds, bool local, std::tm& out) {
#ifdef _WIN32
  return (local ? localtime_s(&out, &seconds) : gmtime_s(&out, &seconds)) == 0;
#else
  return (local ? localtime_r(&seconds, &out) : gmtime_r(&seconds, &out)) != nullptr;
#endif
}

// Local minus UTC in seconds, from the two broken-down forms of one instant; needs no
// platform-specific field and holds across a change of day or year.
long OffsetSeconds(const std::tm& local, const std::tm& utc) {
  long days = 0;
  if (local.tm_year != utc.tm_year) {
    days = local.tm_year > utc.tm_year ? 1 : -1;
  } else {
    days = local.tm_yday - utc.tm_yday;
  }
  return ((days * 24 + (local.tm_hour - utc.tm_hour)) * 60 + (local.tm_min - utc.tm_min)) * 60 +
         (local.tm_sec - utc.tm_sec);
}

void AppendLocalIsoTime(std::string& out, std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto milliseconds = floor<std::chrono::milliseconds>(time);
  const auto seconds = floor<std::chrono::seconds>(milliseconds);
  const int millis = static_cast<int>((milliseconds - seconds).count());
  const std::time_t whole = system_clock::to_time_t(seconds);
  std::tm local{};
  std::tm utc{};
  if (!BrokenDown(whole, true, local) || !BrokenDown(whole, false, utc)) local = utc = std::tm{};
  const long offsetMinutes = OffsetSeconds(local, utc) / 60;
  const long offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[48];
  const int length = std::snprintf(
      text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
      offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
  if (length > 0) out.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string LocalIsoTimeText(std::chrono::system_clock::time_point time) {
  std::string text;
  AppendLocalIsoTime(text, time);
  return text;
}

void AppendRecordingLine(std::string& out, const PublishedReading& reading) {
  AppendLocalIsoTime(out, reading.time);
  out += ',';
  out += SingleToText(reading.rawCount, '.');
  out += ',';
  out += ApplyNumberPattern(reading.levelDbm, NumberPattern::Level, '.');
  out += ',';
  out += IntegerToText(reading.range);
  out += reading.fullCalibration ? ",full\n" : ",quick\n";
}

std::string RecordingLine(const PublishedReading& reading) {
  std::string line;
  AppendRecordingLine(line, reading);
  return line;
}

ReadingRecorder::ReadingRecorder(SteadyClock clock)
    : clock_(clock ? std::move(clock)
                   : SteadyClock([] { return std::chrono::steady_clock::now(); })) {}

ReadingRecorder::~ReadingRecorder() { Close(); }

std::error_code ReadingRecorder::Open(const std::string& utf8Path) {
  Close();
  path_ = utf8Path;
  lines_ = 0;
  if (std::error_code error = file_.Open(utf8Path)) return error;
  if (file_.Size() == 0) {
    if (std::error_code error = file_.Append(kRecordingHeader)) return Fail(error);
  }
  unsynced_ = true;
  if (std::error_code error = SyncAndCheck()) return Fail(error);
  return {};
}

std::error_code ReadingRecorder::Append(const PublishedReading& reading) {
  if (!file_.IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  line_.clear();
  AppendRecordingLine(line_, reading);
  if (std::error_code error = file_.Append(line_)) return Fail(error);
  ++lines_;
  unsynced_ = true;
  return SyncIfDue();
}

std::error_code ReadingRecorder::SyncIfDue() {
  if (!file_.IsOpen() || !unsynced_ || clock_() - lastSync_ < kSyncInterval) return {};
  if (std::error_code error = SyncAndCheck()) return Fail(error);
  return {};
}

std::error_code ReadingRecorder::Close() {
  if (!file_.IsOpen()) return {};
  const std::error_code error = unsynced_ ? file_.Sync() : std::error_code();
  file_.Close();
  return error;
}

std::error_code ReadingRecorder::SyncAndCheck() {
  if (std::error_code error = file_.Sync()) return error;
  ++syncs_;
  unsynced_ = false;
  lastSync_ = clock_();
  return file_.CheckStillNamed();
}

std::error_code ReadingRecorder::Fail(std::error_code error) {
  file_.Close();
  return error;
}

}  // namespace kestrova
