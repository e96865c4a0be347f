// The program's name: the title of its windows and message boxes, and the application its own
// settings are kept under.
#pragma once

#include <string_view>

namespace kestrova {

inline constexpr std::string_view kProgramName = "Kestrova";

}  // namespace kestrova
