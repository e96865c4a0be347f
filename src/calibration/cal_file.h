// The calibration file format: 95 comma-separated text lines, the four range names and then
// the counts of the four ranges from -80 dBm to +13 dBm. Text in, text out; no file I/O here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/meter_state.h"

namespace kestrova {

inline constexpr int kCalFileLineCount = kCalTableSize + 1;  // names line + table lines

// The four fields of one line, blanks around them removed.
using CalFileRow = std::array<std::string, kRangeCount>;

// The bytes of the default file: "Range 1".."Range 4", then 200 + 40 k in every field, each
// count with one blank on either side, CR LF line ends.
std::string DefaultCalFileText();

enum class CalReadError {
  None,
  MissingLine,      // the file ends before line 95
  WrongFieldCount,  // a line with other than four fields
  BadNumber,        // the converted field is empty or not a number
};

// The failure in words for a message, such as "line 12 does not hold four fields".
std::string DescribeCalReadError(CalReadError error, int line);

struct CalFileRows {
  std::vector<CalFileRow> rows;  // the lines read, at most 95, in file order
  CalReadError error = CalReadError::None;
  int errorLine = 0;  // 1-based line of the first failure
};

// Splits the file into rows of four trimmed fields. Reading stops at the first line that is
// missing or does not hold four fields; rows before it are kept. Lines after 95 are ignored.
// Accepts CR LF and bare LF line ends; a last line without a line end still counts. Fields are
// split on "," and trimmed of blanks and tabs.
CalFileRows ParseCalFileRows(std::string_view fileText);

struct CalColumn {
  CalFileRow names;       // line 1
  CalTableArray table{};  // the converted column, valid when error is None
  CalReadError error = CalReadError::None;
  int errorLine = 0;
};

// Reads the names and range r's column (1..4) of a whole file, converting each count with
// TextToSingle. Only the chosen column is converted, so a bad count elsewhere is no error. The
// first failure in file order is reported; `names` is filled once line 1 has been read.
CalColumn ReadCalColumn(std::string_view fileText, int range, char decimalSeparator = '.');

// One line of the file as the editor writes it: four texts joined by ",", unchanged.
std::string JoinCalFileLine(const CalFileRow& fields);

// A text that would break the format if written as a field: it holds a comma, a line break,
// or begins with a double quote (blanks before the quote do not count).
bool BreaksCalFileField(std::string_view text);

// Whether `text`, written as a count field, reads back as a count: it keeps to its own field
// and ReadCalColumn converts it (blanks and tabs around it allowed, then TextToSingle).
bool IsCalFileCount(std::string_view text, char decimalSeparator = '.');

}  // namespace kestrova
