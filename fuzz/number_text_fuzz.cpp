// Fuzz target for the text readers of numbers: the meter's text and the settings store reach
// them unfiltered, so any bytes must give a clean answer that agrees across the readers.
#include "base/number_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Close(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-6 * std::fmax(std::fabs(a), std::fabs(b)) ||
         (std::fabs(a) < 1e-37 && std::fabs(b) < 1e-37);
}

void CheckReaders(std::string_view text, char separator) {
  using namespace kestrova;
  const std::optional<float> single = TextToSingle(text, separator);
  const std::optional<std::int16_t> integer = TextToInteger(text, separator);
  const bool isNumber = IsNumberText(text, separator);

  if (single) {
    Check(isNumber);
    Check(std::isfinite(*single));
    // What was read writes and reads back to the same 7 digits.
    const std::optional<float> again = TextToSingle(SingleToText(*single, separator), separator);
    Check(again.has_value() && Close(*again, *single));
  }
  if (!isNumber) Check(!single && !integer);
  if (integer) {
    Check(single.has_value());
    Check(std::fabs(*single - static_cast<float>(*integer)) <= 0.5f);
  }
  if (single && separator == '.') {
    // Strict text is also lenient text: the lenient reader finds the same number.
    Check(Close(kestrova::ScanNumber(text), *single));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckReaders(text, '.');
  CheckReaders(text, ',');
  (void)kestrova::ScanNumber(text);

  // The first bytes as a double exercise the writers too.
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    for (const auto pattern : {kestrova::NumberPattern::Count, kestrova::NumberPattern::Level,
                               kestrova::NumberPattern::LevelDbm}) {
      const std::string shown = kestrova::ApplyNumberPattern(value, pattern, ',');
      Check(!shown.empty());
      if (std::isfinite(value) && pattern == kestrova::NumberPattern::Level) {
        Check(kestrova::IsNumberText(shown, ','));
        Check(std::fabs(kestrova::ScanNumber(kestrova::ApplyNumberPattern(value, pattern)) -
                        value) <= 0.05 + 1e-15 * std::fabs(value));
      }
    }
    if (std::fabs(value) <= std::numeric_limits<float>::max()) {
      const float single = static_cast<float>(value);
      const std::optional<float> back = kestrova::TextToSingle(kestrova::SingleToText(single));
      Check(back.has_value() && Close(*back, single));
    }
  }
  return 0;
}
