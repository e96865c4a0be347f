// Fuzz target for the calibration file reader: any bytes, split into rows and read column by
// column with both decimal separators, must give a well-formed result.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calibration/cal_file.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool ErrorLineFits(kestrova::CalReadError error, int line) {
  if (error == kestrova::CalReadError::None) return line == 0;
  return line >= 1 && line <= kestrova::kCalFileLineCount;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrova;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const CalFileRows parsed = ParseCalFileRows(text);
  Require(parsed.rows.size() <= static_cast<std::size_t>(kCalFileLineCount));
  Require(ErrorLineFits(parsed.error, parsed.errorLine));
  // Rows are kept up to the failing line, all of them when there is none.
  const std::size_t expectedRows = parsed.error == CalReadError::None
                                       ? static_cast<std::size_t>(kCalFileLineCount)
                                       : static_cast<std::size_t>(parsed.errorLine - 1);
  Require(parsed.rows.size() == expectedRows);
  for (const CalFileRow& row : parsed.rows) {
    Require(row.size() == static_cast<std::size_t>(kRangeCount));
    for (const std::string& field : row) {
      Require(field.find(',') == std::string::npos && field.find('\n') == std::string::npos);
      Require(field.empty() || (field.front() != ' ' && field.back() != ' '));
    }
  }

  for (const char separator : {'.', ','}) {
    for (int range = 1; range <= kRangeCount; ++range) {
      const CalColumn column = ReadCalColumn(text, range, separator);
      Require(ErrorLineFits(column.error, column.errorLine));
      // A failing count comes no later than the line where the split failed.
      if (parsed.error != CalReadError::None) {
        Require(column.error != CalReadError::None && column.errorLine <= parsed.errorLine);
      }
      if (column.error == CalReadError::BadNumber) Require(column.errorLine >= 2);
      if (!parsed.rows.empty()) Require(column.names == parsed.rows.front());
      if (column.error == CalReadError::None) {
        for (const float count : column.table) Require(std::isfinite(count));
      }
    }
  }
  return 0;
}
