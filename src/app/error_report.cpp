// The report of a failure inside a procedure whose steps are numbered.
#include "app/error_report.h"

#include "app/number_text.h"

namespace kestrova {

std::string FormatErrorReport(int number, std::string_view description, int step,
                              std::string_view procedure) {
  std::string text = "Error ";
  text += IntegerToText(number);
  text += " (";
  text += description;
  text += ") in line ";
  text += IntegerToText(step);
  text += ' ';
  text += procedure;
  return text;
}

}  // namespace kestrova
