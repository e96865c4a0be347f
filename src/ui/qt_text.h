// Bridges between the core's UTF-8 std::string and Qt's QString, and the user's locale.
#pragma once

#include <string>
#include <string_view>

#include <QString>

#include "base/program_name.h"

namespace kestrova {

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToStdString(const QString& text) { return text.toStdString(); }

// "Kestrova": the title of the windows and the message boxes.
inline QString ProgramTitle() { return ToQString(kProgramName); }

// The decimal separator of the user's locale, as the locale-aware number rules take it.
// A separator that is not a single ASCII character falls back to the period.
char LocaleDecimalSeparator();

}  // namespace kestrova
