// Records the published readings to a CSV file, one line each: each line goes to the operating
// system as it is written, and the file is forced to disk about once a second, off this thread.
#include "record/reading_recorder.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include "base/number_text.h"
#include "record/recording_error.h"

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

ReadingRecorder::SyncFunction DefaultSync() {
  return [](AppendFile& file) { return file.Sync(); };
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
  out += reading.fullCalibration ? ",full," : ",quick,";
  out += ApplyNumberPattern(reading.offsetDb, NumberPattern::Level, '.');
  out += ',';
  out += LimitStateText(reading.limit);
  out += '\n';
}

std::string RecordingLine(const PublishedReading& reading) {
  std::string line;
  AppendRecordingLine(line, reading);
  return line;
}

ReadingRecorder::ReadingRecorder(SteadyClock clock, SyncFunction sync)
    : clock_(clock ? std::move(clock)
                   : SteadyClock([] { return std::chrono::steady_clock::now(); })),
      sync_(sync ? std::move(sync) : DefaultSync()) {}

ReadingRecorder::~ReadingRecorder() { Close(); }

void ReadingRecorder::UseSync(SyncFunction sync) { sync_ = sync ? std::move(sync) : DefaultSync(); }

std::error_code ReadingRecorder::Open(const std::string& utf8Path) {
  Close();
  forcer_.Forget();
  path_ = utf8Path;
  lines_ = 0;
  if (std::error_code error = file_.Open(utf8Path)) return error;
  const std::error_code error =
      file_.Size() == 0 ? file_.Append(kRecordingHeader) : StartOnExistingLines();
  if (error) return Fail(error);
  unsynced_ = true;
  RequestForce();
  return {};
}

std::error_code ReadingRecorder::StartOnExistingLines() {
  // Lines of another layout would make one file no program can read as a whole.
  const std::string_view columns = kRecordingHeader.substr(0, kRecordingHeader.size() - 1);
  std::string start;
  if (std::error_code error = file_.ReadAt(0, kRecordingHeader.size() + 1, start)) return error;
  const std::string_view first = std::string_view(start).substr(0, start.find('\n'));
  const bool endsHere = first.size() == start.size();  // the column line is all there is
  if (!(first == columns && (endsHere || start[first.size()] == '\n')) &&
      first != std::string(columns) + '\r') {
    return RecordingError::ForeignFormat;
  }
  // A last line without its end (a program that stopped mid-line, an editor) would be glued to
  // the first new one.
  std::string last;
  if (std::error_code error = file_.ReadAt(file_.Size() - 1, 1, last)) return error;
  if (last != "\n") return file_.Append("\n");
  return {};
}

std::error_code ReadingRecorder::Append(const PublishedReading& reading) {
  if (!file_.IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
  if (std::error_code error = forcer_.TakeFailure()) return Fail(error);
  line_.clear();
  AppendRecordingLine(line_, reading);
  if (std::error_code error = file_.Append(line_)) return Fail(error);
  ++lines_;
  unsynced_ = true;
  return SyncIfDue();
}

std::error_code ReadingRecorder::SyncIfDue() {
  if (!file_.IsOpen()) return {};
  if (std::error_code error = forcer_.TakeFailure()) return Fail(error);
  if (unsynced_ && clock_() - lastSync_ >= kSyncInterval) RequestForce();
  return {};
}

std::error_code ReadingRecorder::Close() {
  if (!file_.IsOpen()) return {};
  forcer_.WaitIdle();
  std::error_code error = forcer_.TakeFailure();
  if (!error && unsynced_) error = sync_(file_);
  file_.Close();
  return error;
}

void ReadingRecorder::RequestForce() {
  // The forcing thread holds the file open for as long as its force runs, whatever happens here.
  auto file = std::make_shared<AppendFile>(file_.Share());
  forcer_.Post([file, sync = sync_]() -> std::error_code {
    if (std::error_code error = sync(*file)) return error;
    return file->CheckStillNamed();
  });
  ++syncs_;
  unsynced_ = false;
  lastSync_ = clock_();
}

std::error_code ReadingRecorder::Fail(std::error_code error) {
  forcer_.Forget();
  file_.Close();
  return error;
}

}  // namespace kestrova
