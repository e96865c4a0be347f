// The report of a failure inside a procedure whose steps are numbered: "Error n (description)
// in line s", then the name of the procedure.
#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// For example FormatErrorReport(6, "Overflow", 200, "in procedure ParseChars of Form Form1").
std::string FormatErrorReport(int number, std::string_view description, int step,
                              std::string_view procedure);

}  // namespace kestrova
