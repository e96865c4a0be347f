// Records the published readings to a CSV file, one line each, that any spreadsheet reads: the
// local time with its UTC offset, the count, the level, the range and the calibration used.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "measure/published_reading.h"
#include "record/append_file.h"
#include "record/disk_forcer.h"

namespace kestrova {

// The first line of a new or empty recording.
inline constexpr std::string_view kRecordingHeader =
    "time,count,level_dbm,range,calibration,offset_db,limit\n";

// Local time in ISO 8601 with milliseconds and the UTC offset: "2026-12-21T14:03:07.125+01:00".
std::string LocalIsoTimeText(std::chrono::system_clock::time_point time);

// One line of the recording, ended by a line feed. Comma-separated, point decimal always.
std::string RecordingLine(const PublishedReading& reading);
// The same line, appended to `out`.
void AppendRecordingLine(std::string& out, const PublishedReading& reading);

class ReadingRecorder final {
 public:
  using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
  // One force to disk; it runs on the recorder's forcing thread.
  using SyncFunction = std::function<std::error_code(AppendFile& file)>;
  static constexpr std::chrono::milliseconds kSyncInterval{1000};

  // `clock` times the forces to disk and `sync` makes them (by default AppendFile::Sync); tests
  // give their own.
  explicit ReadingRecorder(SteadyClock clock = {}, SyncFunction sync = {});
  ~ReadingRecorder();
  ReadingRecorder(const ReadingRecorder&) = delete;
  ReadingRecorder& operator=(const ReadingRecorder&) = delete;

  // Opens the file at the UTF-8 path for appending, creating it when missing, and writes the
  // column line when it is empty. A file that holds something else (its first line is not the
  // column line) is refused, RecordingError::ForeignFormat; one whose last line has no line
  // end gets one first. On error nothing is open.
  std::error_code Open(const std::string& utf8Path);
  bool IsOpen() const { return file_.IsOpen(); }
  const std::string& Path() const { return path_; }

  // Writes the reading's line; it is with the operating system when this returns. Asks for a
  // force to disk when the last one is a second old; the force runs on the forcing thread, and
  // what it finds wrong (a failed force, the file removed or replaced) is returned by the next
  // call of this or SyncIfDue. On error the file is closed.
  std::error_code Append(const PublishedReading& reading);
  // Asks for a force of the lines not yet on disk when the last one is a second old, and
  // returns what an earlier force found wrong: for a caller's idle timer, so that a pause in the
  // readings leaves nothing unsynced and no failure untold. On error the file is closed.
  std::error_code SyncIfDue();
  // Waits for the forces asked for; what they found is returned by the next call as above.
  void WaitForForces() { forcer_.WaitIdle(); }
  // Forces the lines to disk, waiting for it, and closes the file.
  std::error_code Close();
  // The force to use from the next one on.
  void UseSync(SyncFunction sync);

  std::uint64_t LinesWritten() const { return lines_; }
  // The forces asked for since this recorder was made.
  std::uint64_t Syncs() const { return syncs_; }

 private:
  std::error_code StartOnExistingLines();
  void RequestForce();
  std::error_code Fail(std::error_code error);

  SteadyClock clock_;
  SyncFunction sync_;
  AppendFile file_;
  std::string path_;
  std::string line_;  // reused, so a reading allocates nothing once it has grown
  std::chrono::steady_clock::time_point lastSync_{};
  bool unsynced_ = false;
  std::uint64_t lines_ = 0;
  std::uint64_t syncs_ = 0;
  DiskForcer forcer_;  // last: its thread ends before the rest goes
};

}  // namespace kestrova
