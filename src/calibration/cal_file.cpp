// The calibration file format: writing the default file's bytes, splitting a file into rows of
// four fields, and converting one range's column of counts.
#include "calibration/cal_file.h"

#include <cstddef>

#include "base/number_text.h"

namespace kestrova {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kDefaultFirstCount = 200;
constexpr int kDefaultCountStep = 40;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the next line off `rest`, without its line end. A CR counts as part of the line end
// only right before the LF, or as the very last byte of the text.
std::string_view TakeLine(std::string_view& rest) {
  const std::size_t lineFeed = rest.find('\n');
  std::string_view line = rest.substr(0, lineFeed);
  rest.remove_prefix(lineFeed == std::string_view::npos ? rest.size() : lineFeed + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The four trimmed fields of a line, or nothing when it holds fewer or more.
std::optional<CalFileRow> SplitFields(std::string_view line) {
  CalFileRow row;
  std::size_t fieldCount = 0;
  for (;;) {
    const std::size_t comma = line.find(',');
    if (fieldCount == row.size()) return std::nullopt;
    row[fieldCount++] = std::string(TrimBlanks(line.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (fieldCount != row.size()) return std::nullopt;
  return row;
}

// A count field as the reader converts it.
std::optional<float> FieldCount(std::string_view field, char decimalSeparator) {
  return TextToSingle(TrimBlanks(field), decimalSeparator);
}

}  // namespace

std::string DefaultCalFileText() {
  std::string text = "Range 1,Range 2,Range 3,Range 4";
  text += kLineEnd;
  for (int k = 0; k < kCalTableSize; ++k) {
    const std::string field = " " + IntegerToText(kDefaultFirstCount + kDefaultCountStep * k) + " ";
    text += JoinCalFileLine({field, field, field, field});
    text += kLineEnd;
  }
  return text;
}

std::string DescribeCalReadError(CalReadError error, int line) {
  const std::string number = IntegerToText(line);
  switch (error) {
    case CalReadError::MissingLine:
      return "the file ends before line " + number;
    case CalReadError::WrongFieldCount:
      return "line " + number + " does not hold four fields";
    case CalReadError::BadNumber:
      return "line " + number + " holds no count for this range";
    case CalReadError::None:
      break;
  }
  return {};
}

CalFileRows ParseCalFileRows(std::string_view fileText) {
  CalFileRows result;
  result.rows.reserve(kCalFileLineCount);
  std::string_view rest = fileText;
  for (int lineNumber = 1; lineNumber <= kCalFileLineCount; ++lineNumber) {
    if (rest.empty()) {
      result.error = CalReadError::MissingLine;
      result.errorLine = lineNumber;
      return result;
    }
    std::optional<CalFileRow> row = SplitFields(TakeLine(rest));
    if (!row) {
      result.error = CalReadError::WrongFieldCount;
      result.errorLine = lineNumber;
      return result;
    }
    result.rows.push_back(std::move(*row));
  }
  return result;
}

CalColumn ReadCalColumn(std::string_view fileText, int range, char decimalSeparator) {
  const CalFileRows parsed = ParseCalFileRows(fileText);
  CalColumn column;
  if (!parsed.rows.empty()) column.names = parsed.rows.front();

  // Lines are taken in file order, so a bad count before a broken line is the failure reported.
  // A range outside 1..4 has no field on any line: its first count is missing.
  const bool rangeValid = range >= 1 && range <= kRangeCount;
  for (std::size_t k = 0; k + 1 < parsed.rows.size(); ++k) {
    std::optional<float> count;
    if (rangeValid) count = FieldCount(parsed.rows[k + 1][range - 1], decimalSeparator);
    if (!count) {
      column.error = CalReadError::BadNumber;
      column.errorLine = static_cast<int>(k) + 2;
      return column;
    }
    column.table[k] = *count;
  }
  column.error = parsed.error;
  column.errorLine = parsed.errorLine;
  return column;
}

std::string JoinCalFileLine(const CalFileRow& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += fields[i];
  }
  return line;
}

bool BreaksCalFileField(std::string_view text) {
  // Readers trim blanks first, so a quote after leading blanks still opens the field.
  const std::string_view trimmed = TrimBlanks(text);
  return text.find_first_of(",\r\n") != std::string_view::npos ||
         (!trimmed.empty() && trimmed.front() == '"');
}

bool IsCalFileCount(std::string_view text, char decimalSeparator) {
  return !BreaksCalFileField(text) && FieldCount(text, decimalSeparator).has_value();
}

}  // namespace kestrova
