// The report of a failure inside a procedure whose steps are numbered.
#include "base/error_report.h"

#include "base/number_text.h"

namespace kestrova {

std::string FormatErrorReport(int number, std::string_view description, int step,
                              std::string_view procedure) {
  const std::string numberText = IntegerToText(number);
  const std::string stepText = IntegerToText(step);
  std::string text;
  for (const std::string_view part :
       {std::string_view("Error "), std::string_view(numberText), std::string_view(" ("),
        description, std::string_view(") in line "), std::string_view(stepText),
        std::string_view(" "), procedure}) {
    text.append(part);
  }
  return text;
}

}  // namespace kestrova
