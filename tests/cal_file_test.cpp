// Tests of the calibration file format: the default file's bytes, the split into rows of four
// fields, and the conversion of one range's column.
#include "calibration/cal_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calibration/cal_file_reader.h"

namespace kestrova {
namespace {

// Calibration files are built as text, most by altering the default one, and run through the row
// parser, the column reader, the field checks and, from disk, the byte reader. BuildFile supplies
// nearly all of that text and is itself compared with DefaultCalFileText, so the edited files
// start from the real default. The row parser and the column reader are checked side by side,
// because a bad count spoils one range while a line of the wrong shape stops both. The disk tests
// each work in a temporary folder that is made afresh before the test and removed after it.
const CalFileRow kDefaultNames = {"Range 1", "Range 2", "Range 3", "Range 4"};

float DefaultCount(int k) { return static_cast<float>(200 + 40 * k); }

// The blanks around each count belong to the default format. A three-digit count makes a field of
// 5 characters, so a line is 4 * 5 + 3 commas = 23 bytes, or 25 with CR LF.
std::string DefaultTableLine(int k) {
  const std::string field = " " + std::to_string(200 + 40 * k) + " ";
  return field + "," + field + "," + field + "," + field;
}

// A file made from the default lines: `lineCount` lines (lines past 95 are junk that no reader
// may look at), some lines replaced, with the given line end.
struct FileShape {
  int lineCount = kCalFileLineCount;
  // An edit for a line past lineCount has no effect, and of two edits for one line the later wins.
  std::vector<std::pair<int, std::string>> edits{};  // 1-based line, new text
  std::string_view lineEnd = "\r\n";
  // When false, just the final line goes without its line end; the others keep theirs.
  bool lastLineEnded = true;
};

std::string BuildFile(const FileShape& shape) {
  std::string text;
  for (int line = 1; line <= shape.lineCount; ++line) {
    std::string content = line == 1                   ? JoinCalFileLine(kDefaultNames)
                          : line <= kCalFileLineCount ? DefaultTableLine(line - 2)
                                                      : "junk";
    for (const auto& [editLine, editText] : shape.edits) {
      if (editLine == line) content = editText;
    }
    text += content;
    if (line < shape.lineCount || shape.lastLineEnded) text += shape.lineEnd;
  }
  return text;
}

TEST(DefaultCalFileTextTest, IsByteExact) {
  const std::string text = DefaultCalFileText();
  // 33 bytes of names, 20 lines of three-digit counts (25 bytes), 74 of four digits (29 bytes).
  EXPECT_EQ(text.size(), 33u + 20u * 25u + 74u * 29u);
  // 58 bytes are the 33 of the names line and the 25 of the first line of counts.
  EXPECT_EQ(text.substr(0, 58),
            "Range 1,Range 2,Range 3,Range 4\r\n"
            " 200 , 200 , 200 , 200 \r\n");
  const std::string_view lastLine = " 3920 , 3920 , 3920 , 3920 \r\n";
  ASSERT_GE(text.size(), lastLine.size());
  EXPECT_EQ(text.substr(text.size() - lastLine.size()), lastLine);
  EXPECT_NE(text.find("\r\n 3400 , 3400 , 3400 , 3400 \r\n"), std::string::npos);  // 0 dBm

  int lineFeeds = 0;
  // Both directions are checked, an LF without its CR and a CR without its LF, so that counting
  // the LFs afterwards really counts whole CR LF line ends.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lineFeeds;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
    } else if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
    }
  }
  EXPECT_EQ(lineFeeds, kCalFileLineCount);
  // Ties the tests' own builder to the program's default text; without this, the edited files
  // below could drift away from the real format unnoticed.
  EXPECT_EQ(text, BuildFile({}));
}

TEST(DefaultCalFileTextTest, ParsesToTrimmedFieldsAndTheStraightTable) {
  const std::string text = DefaultCalFileText();
  const CalFileRows parsed = ParseCalFileRows(text);
  EXPECT_EQ(parsed.error, CalReadError::None);
  ASSERT_EQ(parsed.rows.size(), static_cast<std::size_t>(kCalFileLineCount));
  // Trimming takes blanks from the ends of a field only: the one inside "Range 1" stays.
  EXPECT_EQ(parsed.rows[0], kDefaultNames);
  EXPECT_EQ(parsed.rows[1], (CalFileRow{"200", "200", "200", "200"}));
  EXPECT_EQ(parsed.rows[94], (CalFileRow{"3920", "3920", "3920", "3920"}));

  for (int range = 1; range <= kRangeCount; ++range) {
    const CalColumn column = ReadCalColumn(text, range);
    EXPECT_EQ(column.error, CalReadError::None) << "range " << range;
    EXPECT_EQ(column.names, kDefaultNames);
    for (int k = 0; k < kCalTableSize; ++k) {
      EXPECT_EQ(column.table[k], DefaultCount(k)) << "range " << range << ", k " << k;
    }
  }
}

// One file with two expected outcomes: that of splitting it into rows, and that of converting the
// column of `range`. Error lines count from 1, and 0 stands for no error.
struct ReadCase {
  const char* name;
  FileShape shape;
  std::size_t rowsKept;
  CalReadError parseError;
  int parseLine;
  int range;
  CalReadError columnError;
  int columnLine;
};

TEST(CalFileReadTest, Table) {
  const ReadCase cases[] = {
      {"letters in field 2 fail range 2",
       {.edits = {{40, " 1720 ,abc, 1720 , 1720 "}}},
       95,
       CalReadError::None,
       0,
       2,
       CalReadError::BadNumber,
       40},
      {"letters in field 2 do not touch range 1",
       {.edits = {{40, " 1720 ,abc, 1720 , 1720 "}}},
       95,
       CalReadError::None,
       0,
       1,
       CalReadError::None,
       0},
      {"letters in field 1 pass range 2",
       {.edits = {{40, "abc, 1720 , 1720 , 1720 "}}},
       95,
       CalReadError::None,
       0,
       2,
       CalReadError::None,
       0},
      {"letters in field 1 fail range 1",
       {.edits = {{40, "abc, 1720 , 1720 , 1720 "}}},
       95,
       CalReadError::None,
       0,
       1,
       CalReadError::BadNumber,
       40},
      {"an empty field is no count",
       {.edits = {{10, "560,560,  ,560"}}},
       95,
       CalReadError::None,
       0,
       3,
       CalReadError::BadNumber,
       10},
      {"the last table line is converted",
       {.edits = {{95, "1,2,3,x"}}},
       95,
       CalReadError::None,
       0,
       4,
       CalReadError::BadNumber,
       95},
      {"blanks and tabs around fields",
       {.edits = {{2, "\t200\t, 200,200 ,\t 200 \t"}}},
       95,
       CalReadError::None,
       0,
       4,
       CalReadError::None,
       0},
      {"94 lines",
       {.lineCount = 94},
       94,
       CalReadError::MissingLine,
       95,
       2,
       CalReadError::MissingLine,
       95},
      {"an empty file",
       {.lineCount = 0},
       0,
       CalReadError::MissingLine,
       1,
       2,
       CalReadError::MissingLine,
       1},
      {"lines 96 to 100 are ignored",
       {.lineCount = 100},
       95,
       CalReadError::None,
       0,
       2,
       CalReadError::None,
       0},
      {"three fields",
       {.edits = {{20, " 920 , 920 , 920 "}}},
       19,
       CalReadError::WrongFieldCount,
       20,
       1,
       CalReadError::WrongFieldCount,
       20},
      {"five fields",
       {.edits = {{20, " 920 , 920 , 920 , 920 , 920 "}}},
       19,
       CalReadError::WrongFieldCount,
       20,
       1,
       CalReadError::WrongFieldCount,
       20},
      {"an empty line",
       {.edits = {{60, ""}}},
       59,
       CalReadError::WrongFieldCount,
       60,
       2,
       CalReadError::WrongFieldCount,
       60},
      {"names line with three fields",
       {.edits = {{1, "a,b,c"}}},
       0,
       CalReadError::WrongFieldCount,
       1,
       2,
       CalReadError::WrongFieldCount,
       1},
      {"a bad count before a broken line is reported first",
       {.edits = {{10, "1,x,3,4"}, {50, "1,2,3"}}},
       49,
       CalReadError::WrongFieldCount,
       50,
       2,
       CalReadError::BadNumber,
       10},
      {"LF line ends", {.lineEnd = "\n"}, 95, CalReadError::None, 0, 3, CalReadError::None, 0},
      {"last line without a line end",
       {.lastLineEnded = false},
       95,
       CalReadError::None,
       0,
       2,
       CalReadError::None,
       0},
      {"a bare CR stays in the field",
       {.lineEnd = "\r"},
       0,
       CalReadError::WrongFieldCount,
       1,
       2,
       CalReadError::WrongFieldCount,
       1},
      {"no range 5", {}, 95, CalReadError::None, 0, 5, CalReadError::BadNumber, 2},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = BuildFile(c.shape);

    const CalFileRows parsed = ParseCalFileRows(text);
    EXPECT_EQ(parsed.rows.size(), c.rowsKept);
    EXPECT_EQ(parsed.error, c.parseError);
    EXPECT_EQ(parsed.errorLine, c.parseLine);

    const CalColumn column = ReadCalColumn(text, c.range);
    EXPECT_EQ(column.error, c.columnError);
    EXPECT_EQ(column.errorLine, c.columnLine);
    // The names come from the first row, so they are expected even when the table fails further
    // down. With no row kept there is nothing to compare.
    if (c.rowsKept > 0) {
      EXPECT_EQ(column.names, kDefaultNames);
    }
    if (column.error == CalReadError::None) {
      // The whole table is compared with the default, so an edit in a case that passes must leave
      // the counts of its own range at their default values.
      for (int k = 0; k < kCalTableSize; ++k) EXPECT_EQ(column.table[k], DefaultCount(k));
    }
  }
}

TEST(CalFileReadTest, CountsFollowTheDecimalSeparator) {
  // The comma splits fields, so in a comma locale only whole counts can be read; a period is
  // no separator there, and fails only in its own column.
  const std::string text = BuildFile({.edits = {{82, "3400.5,3400,3400,3400"}}});
  EXPECT_EQ(ReadCalColumn(text, 1, '.').table[80], 3400.5f);
  EXPECT_EQ(ReadCalColumn(text, 1, ',').error, CalReadError::BadNumber);
  EXPECT_EQ(ReadCalColumn(text, 2, ',').error, CalReadError::None);
}

TEST(CalFileWriteTest, EditorSaveOfTheDefaultFileKeepsItsCounts) {
  const CalFileRows parsed = ParseCalFileRows(DefaultCalFileText());
  std::string saved;
  // The parsed fields are already trimmed, so the saved text loses the blanks around the counts:
  // its first count line takes 17 bytes instead of 25, and 33 + 17 makes the 50 compared below.
  for (const CalFileRow& row : parsed.rows) saved += JoinCalFileLine(row) + "\r\n";

  EXPECT_EQ(saved.substr(0, 50),
            "Range 1,Range 2,Range 3,Range 4\r\n"
            "200,200,200,200\r\n");
  // Reading the saved text again gives the same rows, so a save changes the bytes but no field.
  EXPECT_EQ(ParseCalFileRows(saved).rows, parsed.rows);
  EXPECT_EQ(ReadCalColumn(saved, 3).table, ReadCalColumn(DefaultCalFileText(), 3).table);
}

TEST(CalFileWriteTest, JoinWritesFieldsUnchanged) {
  // Joining neither trims nor quotes. A field that holds a comma would therefore come back as two,
  // which is what BreaksCalFileField can tell beforehand.
  EXPECT_EQ(JoinCalFileLine({"a", " b c ", "", "-40.5"}), "a, b c ,,-40.5");
}

TEST(CalFileWriteTest, BreaksCalFileFieldTable) {
  // A comma, CR or LF breaks a field wherever it stands. A quote does so only as the first
  // character after any blanks or tabs; inside the field or at its end it does no harm.
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},      {"Range 1", false}, {"2519.5", false}, {"in\"side", false},
      {"end\"", false}, {"a,b", true},      {",", true},       {"a\rb", true},
      {"a\n", true},    {"\"quoted", true}, {"  \"x", true},   {"\t\"x", true},
  };
  for (const auto& [text, breaks] : cases) {
    EXPECT_EQ(BreaksCalFileField(text), breaks) << '"' << text << '"';
  }
}

TEST(CalFileWriteTest, IsCalFileCountAcceptsExactlyWhatTheReaderReads) {
  struct Case {
    std::string_view text;
    char separator;
    bool count;
  };
  // Blanks and tabs around a number are accepted, but a CR is not. "1e39" is refused because it is
  // beyond the largest float, about 3.4e38, and "1234,5" because its comma would split the field
  // even where the comma is the decimal separator.
  const Case cases[] = {
      {"2519", '.', true},  {" 2519\t", '.', true}, {"-40", '.', true},     {"1234.5", '.', true},
      {"1E3", '.', true},   {"+7", '.', true},      {"1234,5", ',', false}, {"1234.5", ',', false},
      {"", '.', false},     {"  ", '.', false},     {"abc", '.', false},    {"12abc", '.', false},
      {"1 2", '.', false},  {"1e39", '.', false},   {"\"12\"", '.', false}, {"12\r", '.', false},
      {"0x10", '.', false}, {"1.2.3", '.', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with '" + c.separator + "'");
    EXPECT_EQ(IsCalFileCount(c.text, c.separator), c.count);
    // The text written into every count field of range 3, as the editor saves it, and read
    // back as a range click reads it.
    std::string file = JoinCalFileLine(kDefaultNames) + "\r\n";
    for (int k = 0; k < kCalTableSize; ++k) {
      file += JoinCalFileLine({"1", "1", std::string(c.text), "1"}) + "\r\n";
    }
    // Success is all that is compared, not the kind of error: "1234,5" turns its line into five
    // fields and fails by field count, while "abc" fails as a number.
    EXPECT_EQ(ReadCalColumn(file, 3, c.separator).error == CalReadError::None, c.count);
  }
}

// Files on the disk: only a regular file is read, never waiting for a writer, never more than
// a calibration file can hold, and its name taken byte for byte.
class CalFileReaderTest : public ::testing::Test {
 protected:
  // The test's name in the folder's name keeps tests that run at the same time in separate
  // processes apart. The name can repeat from run to run, so leftovers of a run that broke off are
  // removed before the folder is made.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kestrova-cal-reader-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder_ / name).string();
    // Binary mode keeps the CR LF pairs as given on every platform. The stream is a temporary that
    // closes at the end of this statement, so the bytes are written out before the path is handed
    // back.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path folder_;
};

TEST_F(CalFileReaderTest, ARegularFileIsReadWholeAndNothingElseIsReadAtAll) {
  const std::string good = BuildFile({});
  EXPECT_EQ(ReadCalFileBytes(Write("good.cal", good)).bytes, good);
  // A file without content is still a file that was read; the missing first line is for the parser
  // to report. A folder, by contrast, counts as missing, just like a name that does not exist.
  EXPECT_EQ(ReadCalFileBytes(Write("empty.cal", "")).access, CalFileAccess::Read);
  EXPECT_EQ(ReadCalFileBytes((folder_ / "none.cal").string()).access, CalFileAccess::Missing);
  EXPECT_EQ(ReadCalFileBytes(folder_.string()).access, CalFileAccess::Missing);
  EXPECT_EQ(ReadCalFileBytes("").access, CalFileAccess::Missing);
}

TEST_F(CalFileReaderTest, ALongFileIsReadOnlyAsFarAsAValidOneCanReach) {
  // A valid file with megabytes of junk after line 95: its table still loads.
  const std::string path = Write("long.cal", BuildFile({}) + std::string(8 << 20, 'x'));
  const CalFileBytes file = ReadCalFileBytes(path);
  ASSERT_EQ(file.access, CalFileAccess::Read);
  EXPECT_EQ(file.bytes.size(), kMaxCalFileBytes);
  EXPECT_EQ(ReadCalColumn(file.bytes, 2).error, CalReadError::None);
}

#ifndef _WIN32
TEST_F(CalFileReaderTest, AFifoOrADeviceIsNoFileAndNothingWaits) {
  const std::string fifo = (folder_ / "fifo.cal").string();
  // Mode 0600 lets the owner open the FIFO, so a refusal comes from what it is and not from its
  // permissions.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The link has an ordinary name in an ordinary folder, so the check has to look at what it leads
  // to. /dev/zero never comes to an end, and a reader that took it for a file would get zeros for
  // as long as it read.
  std::filesystem::create_symlink("/dev/zero", folder_ / "zero.cal");
  // Returns at once (an open that waited for a writer would hang the test), reading nothing.
  for (const std::string& path : {fifo, (folder_ / "zero.cal").string(), std::string("/dev/zero"),
                                  std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const CalFileBytes file = ReadCalFileBytes(path);
    EXPECT_EQ(file.access, CalFileAccess::NotAFile);
    EXPECT_TRUE(file.bytes.empty());
  }
}

TEST_F(CalFileReaderTest, ANameThatIsNotUtf8IsOpenedByItsOwnBytes) {
  const std::string good = BuildFile({});
  // The byte E9 followed by a period is not valid UTF-8. A path turned into Unicode text and back
  // on the way to the open call would lose that byte, and the file would not be found.
  const std::string path = Write("caf\xE9.cal", good);
  EXPECT_EQ(ReadCalFileBytes(path).bytes, good);
}

TEST_F(CalFileReaderTest, AFileThatMayNotBeReadSaysSo) {
  const std::string path = Write("locked.cal", BuildFile({}));
  // The permissions are taken away only after the content is written. TearDown can still delete
  // the file, since deleting depends on the rights to the folder and not on those of the file.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // Root may read it all the same; everyone else may not.
  const CalFileAccess expected = ::geteuid() == 0 ? CalFileAccess::Read : CalFileAccess::Unreadable;
  EXPECT_EQ(ReadCalFileBytes(path).access, expected);
}
#endif

}  // namespace
}  // namespace kestrova
