// The recorder without a window: the CSV line and its local time, the file a recording leaves,
// what it refuses to record to, the forces to disk on their own thread, and failed writes (a
// file grown past its limit, a removed or replaced file). Plain C++, for every build.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/number_text.h"
#include "measure/published_reading.h"
#include "record/reading_recorder.h"
#include "record/record_interval.h"
#include "record/recording_error.h"
#include "settings/utf8_path.h"
#include "support/file_size_limit.h"
#include "support/sample_reading.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

system_clock::time_point Utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
         milliseconds{ms};
}

// Sets TZ for one test and puts the previous zone back.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    Set(zone);
  }
  ~TimeZone() { Set(previous_ ? previous_->c_str() : nullptr); }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  static void Set(const char* zone) {
#ifdef _WIN32
    _putenv_s("TZ", zone != nullptr ? zone : "");
    _tzset();
#else
    if (zone != nullptr) {
      ::setenv("TZ", zone, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
#endif
  }

  std::optional<std::string> previous_;
};

const std::string kColumns = "time,count,level_dbm,range,calibration,offset_db,limit";

std::string FileText(const std::string& utf8Path) {
  std::ifstream file(PathFromUtf8(utf8Path), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFileText(const std::string& utf8Path, const std::string& text) {
  std::ofstream(PathFromUtf8(utf8Path), std::ios::binary) << text;
}

// The lines of a file; a recording ends every line, so a last piece without its end would be
// torn and is kept as a line of its own.
std::vector<std::string> Lines(const std::string& utf8Path) {
  const std::string text = FileText(utf8Path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(RecordingText, LocalTimeHasMillisecondsAndTheOffset) {
  struct Case {
    const char* zone;
    system_clock::time_point time;
    const char* expected;
  };
  const Case cases[] = {
      {"UTC0", Utc(2026, 1, 1, 0, 0, 0, 999), "2026-01-01T00:00:00.999+00:00"},
      // Offsets with minutes, east, into the next year and across a month end.
      {"IST-5:30", Utc(2026, 12, 31, 20, 0, 0, 1), "2027-01-01T01:30:00.001+05:30"},
      {"NPT-5:45", Utc(2026, 2, 28, 23, 59, 59, 0), "2026-03-01T05:44:59.000+05:45"},
      {"NST3:30", Utc(2026, 3, 1, 1, 0, 0, 0), "2026-02-28T21:30:00.000-03:30"},
#ifndef _WIN32
      // Summer time by the zone's own rules, which only POSIX zone texts carry.
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026, 12, 21, 13, 3, 7, 125),
       "2026-12-21T14:03:07.125+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2026, 7, 1, 12, 0, 0, 0), "2026-07-01T14:00:00.000+02:00"},
      // West of Greenwich across the turn of the year.
      {"EST5EDT,M3.2.0,M11.1.0", Utc(2026, 1, 1, 3, 30, 0, 500), "2025-12-31T22:30:00.500-05:00"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    TimeZone zone(c.zone);
    EXPECT_EQ(LocalIsoTimeText(c.time), c.expected);
  }
  // Below a millisecond the time is cut, not rounded: the line never lies ahead of the reading.
  TimeZone zone("UTC0");
  EXPECT_EQ(LocalIsoTimeText(Utc(2026, 5, 5, 5, 5, 5, 125) + 999us),
            "2026-05-05T05:05:05.125+00:00");
}

TEST(RecordingText, LineHasCountLevelRangeCalibrationOffsetAndLimit) {
  TimeZone zone("UTC0");
  struct Case {
    float count;
    float level;
    int range;
    bool full;
    float offset;
    LimitState limit;
    const char* fields;  // after the time
  };
  const Case cases[] = {
      {2519.0f, 0.0f, 1, false, 0.0f, LimitState::None, ",2519,0.0,1,quick,0.0,"},
      {1700.0f, -20.36f, 2, true, 0.0f, LimitState::None, ",1700,-20.4,2,full,0.0,"},
      // never "-0.0"-like or a comma
      {913.5f, -40.04f, 3, false, 0.0f, LimitState::None, ",913.5,-40.0,3,quick,0.0,"},
      {12.0f, -0.04f, 4, true, 0.0f, LimitState::None, ",12,0.0,4,full,0.0,"},
      // halves away from zero
      {3100.0f, 12.25f, 4, false, 0.0f, LimitState::None, ",3100,12.3,4,quick,0.0,"},
      {40.0f, -79.96f, 1, true, 0.0f, LimitState::None, ",40,-80.0,1,full,0.0,"},
      // An attenuator of 30 dB in front of the sensor, and where the level stands.
      {466.0f, 10.0f, 2, false, 30.0f, LimitState::Pass, ",466,10.0,2,quick,30.0,pass"},
      {466.0f, -20.0f, 2, false, -0.25f, LimitState::Low, ",466,-20.0,2,quick,-0.3,low"},
      {466.0f, -20.0f, 2, false, 1.5f, LimitState::High, ",466,-20.0,2,quick,1.5,high"},
  };
  for (const Case& c : cases) {
    PublishedReading reading = Reading(c.count, c.level, c.range, c.full);
    reading.offsetDb = c.offset;
    reading.limit = c.limit;
    reading.time = Utc(2026, 12, 21, 14, 3, 7, 125);
    EXPECT_EQ(RecordingLine(reading),
              std::string("2026-12-21T14:03:07.125+00:00") + c.fields + "\n");
  }
}

TEST(RecordInterval, StoredTextReadsBackAndAnythingElseMeansEveryReading) {
  using Kind = RecordInterval::Kind;
  const std::pair<const char*, RecordInterval> cases[] = {
      {"every", {Kind::EveryReading}},
      {"changes", {Kind::LevelChanges}},
      {"1", {Kind::Seconds, 1}},
      {"60", {Kind::Seconds, 60}},
      {"3600", {Kind::Seconds, 3600}},
      {"", {}},
      {"0", {}},
      {"3601", {}},
      {"-5", {}},
      {"5s", {}},
      {" 5", {}},
      {"99999999999999999999", {}},
      {"Changes", {}},
  };
  for (const auto& [text, interval] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseRecordInterval(text), interval);
  }
  for (const RecordInterval interval :
       {RecordInterval{Kind::EveryReading}, RecordInterval{Kind::LevelChanges},
        RecordInterval{Kind::Seconds, 1}, RecordInterval{Kind::Seconds, 3600}}) {
    EXPECT_EQ(ParseRecordInterval(RecordIntervalText(interval)), interval);
  }
}

// Readings every 100 ms, with their level: which the pace takes.
TEST(RecordInterval, PaceTakesWhatTheIntervalAsksFor) {
  using Kind = RecordInterval::Kind;
  struct Step {
    int atMs;
    float level;
    int range;
  };
  const std::vector<Step> steps = {
      {0, -20.4f, 2},    {100, -20.4f, 2},  {200, -20.41f, 2}, {300, -20.5f, 2},
      {900, -20.5f, 2},  {1000, -20.5f, 3}, {1100, -20.5f, 3}, {1999, -20.5f, 3},
      {2050, -20.4f, 3}, {5500, -20.4f, 3}, {5600, -20.4f, 3}, {6400, -20.4f, 3},
  };
  struct Case {
    RecordInterval interval;
    std::vector<int> taken;  // the times of the readings taken
  };
  const Case cases[] = {
      {{Kind::EveryReading}, {0, 100, 200, 300, 900, 1000, 1100, 1999, 2050, 5500, 5600, 6400}},
      // -20.41 publishes as -20.4 like the one before; a new range is a change.
      {{Kind::LevelChanges}, {0, 300, 1000, 2050}},
      // On the beat (0, 1000, 2000) until the pause; then a new beat from 5500.
      {{Kind::Seconds, 1}, {0, 1000, 2050, 5500}},
      // On the beat of 0, 2000, 4000, 6000: 5500 comes within a beat of 4000.
      {{Kind::Seconds, 2}, {0, 2050, 5500, 6400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RecordIntervalText(c.interval));
    RecordingPace pace(c.interval);
    std::vector<int> taken;
    for (const Step& step : steps) {
      const PublishedReading reading = Reading(1700, step.level, step.range);
      if (pace.Takes(reading, steady_clock::time_point{} + 1h + milliseconds(step.atMs))) {
        taken.push_back(step.atMs);
      }
    }
    EXPECT_EQ(taken, c.taken);
    // A new recording starts with the reading at hand.
    pace.Restart();
    EXPECT_TRUE(pace.Takes(Reading(1700, -20.5f, 3), steady_clock::time_point{} + 1h + 6500ms));
  }
}

class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ =
        std::filesystem::temp_directory_path() /
        ("kestrova-recorder-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + test->name());
    std::filesystem::remove_all(folder_);
    ASSERT_TRUE(std::filesystem::create_directories(folder_));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path(const std::string& name) const {
    return Utf8FromPath(folder_ / PathFromUtf8(name));
  }

  // A clock the test moves by hand.
  ReadingRecorder::SteadyClock Clock() {
    return [this] { return steady_clock::time_point{} + now_; };
  }

  std::filesystem::path folder_;
  milliseconds now_{1'000'000};
};

TEST_F(RecorderTest, NewFileGetsTheColumnLineAnExistingOneIsAppendedTo) {
  // A name beyond ASCII reaches the file system as it is.
  const std::string path = Path("Messung \xC3\xBC \xCE\xA9.csv");
  {
    ReadingRecorder recorder(Clock());
    ASSERT_FALSE(recorder.Open(path));
    EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));
    EXPECT_FALSE(recorder.Append(Reading(1701, -20.3f, 3, true)));
    // Each line is with the operating system before Append returns: another reader sees it.
    EXPECT_EQ(Lines(path).size(), 3u);
  }
  {
    ReadingRecorder recorder(Clock());
    ASSERT_FALSE(recorder.Open(path));
    EXPECT_FALSE(recorder.Append(Reading(1702, -20.2f)));
    EXPECT_FALSE(recorder.Close());
  }
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], kColumns);
  EXPECT_TRUE(EndsWith(lines[1], ",1700,-20.4,2,quick,0.0,")) << lines[1];
  EXPECT_TRUE(EndsWith(lines[2], ",1701,-20.3,3,full,0.0,")) << lines[2];
  EXPECT_TRUE(EndsWith(lines[3], ",1702,-20.2,2,quick,0.0,")) << lines[3];

  // An empty file counts as new.
  const std::string empty = Path("empty.csv");
  WriteFileText(empty, "");
  ReadingRecorder recorder(Clock());
  ASSERT_FALSE(recorder.Open(empty));
  EXPECT_EQ(Lines(empty), std::vector<std::string>{kColumns});
}

TEST_F(RecorderTest, ALastLineWithoutItsEndIsEndedBeforeTheNextRecord) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<std::string> linesBefore;  // then the new record
  };
  const std::string record = "2026-12-21T14:03:07.125+01:00,1700,-20.4,2,quick,0.0,";
  const Case cases[] = {
      {"cut after a record", kColumns + "\n" + record, {kColumns, record}},
      {"only the column line", kColumns, {kColumns}},
      {"ended", kColumns + "\n" + record + "\n", {kColumns, record}},
      // Saved by a spreadsheet with Windows line ends: the same columns.
      {"CR LF", kColumns + "\r\n" + record + "\r\n", {kColumns + "\r", record + "\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("r.csv");
    WriteFileText(path, c.before);
    ReadingRecorder recorder(Clock());
    ASSERT_FALSE(recorder.Open(path));
    ASSERT_FALSE(recorder.Append(Reading(1800, -19.9f, 3, true)));
    ASSERT_FALSE(recorder.Close());
    std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), c.linesBefore.size() + 1);
    EXPECT_TRUE(EndsWith(lines.back(), ",1800,-19.9,3,full,0.0,")) << lines.back();
    EXPECT_EQ(std::count(lines.back().begin(), lines.back().end(), ','), 6);
    lines.pop_back();
    EXPECT_EQ(lines, c.linesBefore);
    EXPECT_TRUE(EndsWith(FileText(path), "\n"));
  }
}

TEST_F(RecorderTest, AFileOfAnotherLayoutIsRefusedAndLeftAsItWas) {
  const char* const texts[] = {
      "a,b,c\n1,2,3\n",
      "time,count\n1,2\n",                         // fewer columns
      "time,count,level_dbm,range,calibration\n",  // an earlier layout, without offset and limit
      "time,count,level_dbm,range,calibration,offset_db,limit,extra\n",        // more
      "\ntime,count,level_dbm,range,calibration,offset_db,limit\n",            // not the first
      "\xEF\xBB\xBFtime,count,level_dbm,range,calibration,offset_db,limit\n",  // a byte-order mark
      "x",
  };
  for (const std::string text : texts) {
    SCOPED_TRACE(text);
    const std::string path = Path("other.csv");
    WriteFileText(path, text);
    ReadingRecorder recorder(Clock());
    EXPECT_EQ(recorder.Open(path), make_error_code(RecordingError::ForeignFormat));
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_EQ(FileText(path), text);
  }
}

TEST_F(RecorderTest, ForcesToDiskAboutOnceASecond) {
  ReadingRecorder recorder(Clock());
  ASSERT_FALSE(recorder.Open(Path("r.csv")));
  EXPECT_EQ(recorder.Syncs(), 1u);  // the new file and its column line
  struct Step {
    milliseconds at;  // since the open
    bool append;      // else the idle timer's SyncIfDue
    std::uint64_t syncs;
  };
  const Step steps[] = {
      {200ms, true, 1},
      {999ms, true, 1},
      {1000ms, true, 2},
      {1500ms, false, 2},
      // Nothing written since the last force: the idle call has nothing to do.
      {2500ms, false, 2},
      {2600ms, true, 3},
      {2700ms, true, 3},
      {3599ms, false, 3},
      // A pause in the readings: the idle call forces the last lines.
      {3600ms, false, 4},
      {9000ms, false, 4},
  };
  const milliseconds opened = now_;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at.count());
    now_ = opened + step.at;
    EXPECT_FALSE(step.append ? recorder.Append(Reading(1700, -20.4f)) : recorder.SyncIfDue());
    EXPECT_EQ(recorder.Syncs(), step.syncs);
  }
}

// A disk that takes 800 ms for every force, as a slow USB stick or a network share may.
TEST_F(RecorderTest, ASlowForceNeverHoldsUpTheWrites) {
  std::atomic<int> forcesDone{0};
  ReadingRecorder recorder({}, [&forcesDone](AppendFile& file) {
    std::this_thread::sleep_for(800ms);
    ++forcesDone;
    return file.Sync();
  });
  const std::string path = Path("slow.csv");
  const auto opening = steady_clock::now();
  ASSERT_FALSE(recorder.Open(path));
  steady_clock::duration longest = steady_clock::now() - opening;
  int lines = 0;
  const auto until = steady_clock::now() + 2500ms;
  while (steady_clock::now() < until) {
    const auto before = steady_clock::now();
    ASSERT_FALSE(recorder.Append(Reading(1700, -20.4f)));
    longest = std::max(longest, steady_clock::now() - before);
    ++lines;
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_LT(longest, 100ms);
  // The forces went on meanwhile, one at a time, and every line was there to read at once.
  EXPECT_GE(forcesDone.load(), 2);
  EXPECT_EQ(Lines(path).size(), static_cast<std::size_t>(lines) + 1);
  EXPECT_FALSE(recorder.Close());
}

TEST_F(RecorderTest, AFailedForceIsReportedByTheNextWrite) {
  std::atomic<bool> failing{false};
  ReadingRecorder recorder(Clock(), [&failing](AppendFile& file) {
    return failing ? std::make_error_code(std::errc::io_error) : file.Sync();
  });
  ASSERT_FALSE(recorder.Open(Path("r.csv")));
  recorder.WaitForForces();
  failing = true;
  now_ += 1s;
  EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));  // asks for the force that fails
  recorder.WaitForForces();
  EXPECT_EQ(recorder.Append(Reading(1700, -20.4f)), std::make_error_code(std::errc::io_error));
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(recorder.LinesWritten(), 1u);
  // The next recording starts clean.
  failing = false;
  ASSERT_FALSE(recorder.Open(Path("next.csv")));
  EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));
}

TEST_F(RecorderTest, OpenFailuresNameTheirCause) {
  std::filesystem::create_directory(folder_ / "folder.csv");
  struct Case {
    std::string path;
    std::error_code error;
  };
  const Case cases[] = {
      {Path("missing/r.csv"), std::make_error_code(std::errc::no_such_file_or_directory)},
#ifdef _WIN32
      {Path("folder.csv"), std::make_error_code(std::errc::permission_denied)},  // as Windows says
#else
      {Path("folder.csv"), std::make_error_code(std::errc::is_a_directory)},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ReadingRecorder recorder(Clock());
    EXPECT_EQ(recorder.Open(c.path), c.error);
    EXPECT_FALSE(recorder.IsOpen());
  }
}

#ifndef _WIN32
TEST_F(RecorderTest, AnythingButARegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = Path("fifo.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string heldFifo = Path("held.csv");
  ASSERT_EQ(::mkfifo(heldFifo.c_str(), 0600), 0);
  // A reader on the FIFO: an open would go through, and writes would go to that reader.
  const int reader = ::open(heldFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_symlink(fifo, folder_ / "link.csv");
  // An open that waited for a reader would hang here.
  for (const std::string& path :
       {fifo, heldFifo, Path("link.csv"), std::string("/dev/null"), std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    ReadingRecorder recorder(Clock());
    EXPECT_EQ(recorder.Open(path), make_error_code(RecordingError::NotRegularFile));
    EXPECT_FALSE(recorder.IsOpen());
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing reached the reader
  ::close(reader);
}

TEST_F(RecorderTest, AColumnLineThatCannotBeWrittenIsReported) {
  const std::string path = Path("r.csv");
  ReadingRecorder recorder(Clock());
  {
    FileSizeLimit limit(10);
    ASSERT_TRUE(limit.Active());
    EXPECT_EQ(recorder.Open(path), std::make_error_code(std::errc::file_too_large));
  }
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(FileText(path), "");  // no torn column line
}

TEST_F(RecorderTest, WriteThatFailsIsReportedAndLeavesNoTornLine) {
  const std::string path = Path("r.csv");
  ReadingRecorder recorder(Clock());
  ASSERT_FALSE(recorder.Open(path));
  std::error_code error;
  {
    // Room for the column line and a little more than two lines.
    const std::string line = RecordingLine(Reading(1700, -20.4f));
    FileSizeLimit limit(kRecordingHeader.size() + 2 * line.size() + line.size() / 2);
    ASSERT_TRUE(limit.Active());
    for (int i = 0; i < 10 && !error; ++i) error = recorder.Append(Reading(1700, -20.4f));
  }
  EXPECT_EQ(error, std::make_error_code(std::errc::file_too_large));
  EXPECT_FALSE(recorder.IsOpen());
  EXPECT_EQ(recorder.LinesWritten(), 2u);
  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(EndsWith(lines.back(), ",1700,-20.4,2,quick,0.0,"));
  EXPECT_TRUE(EndsWith(FileText(path), "\n"));
}

// What the path shows after the recording started, and what the next force then reports.
TEST_F(RecorderTest, ARemovedOrReplacedFileIsNamedForWhatHappened) {
  struct Case {
    const char* name;
    void (*change)(const std::filesystem::path& file);
    std::error_code error;
  };
  const Case cases[] = {
      {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
       std::make_error_code(std::errc::no_such_file_or_directory)},
      {"a link to another file",
       [](const std::filesystem::path& file) {
         std::ofstream(file.parent_path() / "other.csv") << "x\n";
         std::filesystem::remove(file);
         std::filesystem::create_symlink(file.parent_path() / "other.csv", file);
       },
       make_error_code(RecordingError::Replaced)},
      {"another file moved over it",
       [](const std::filesystem::path& file) {
         std::ofstream(file.parent_path() / "new.csv") << "x\n";
         std::filesystem::rename(file.parent_path() / "new.csv", file);
       },
       make_error_code(RecordingError::Replaced)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = folder_ / c.name / "r.csv";
    std::filesystem::create_directories(file.parent_path());
    ReadingRecorder recorder(Clock());
    ASSERT_FALSE(recorder.Open(file.string()));
    EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));
    recorder.WaitForForces();  // the open's own force saw the file as it was
    c.change(file);
    // Writes to the file that is gone still succeed; they reach nothing the user can open.
    EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));
    now_ += 1s;
    EXPECT_FALSE(recorder.Append(Reading(1700, -20.4f)));  // asks for the force
    recorder.WaitForForces();
    EXPECT_EQ(recorder.SyncIfDue(), c.error);
    EXPECT_FALSE(recorder.IsOpen());
  }
}
#endif

}  // namespace
}  // namespace kestrova::testing
