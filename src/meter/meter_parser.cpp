// The meter output parser: one pass over each piece, keeping the token being collected and the
// capture flag between pieces. Never allocates: the token is bounded.
#include "meter/meter_parser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/number_text.h"

namespace kestrova {

namespace {

// Step numbers of the procedure, as the failure message names them.
constexpr int kStepConvert = 200;

// Error number and description of a conversion that lies outside a single's range.
constexpr int kOverflowNumber = 6;
constexpr std::string_view kOverflowDescription = "Overflow";

// A count of up to seven plain digits is exact in a float, and is the value TextToSingle would
// give; the meter's counts are all of this kind, so they skip the general number reading.
std::optional<float> ReadPlainCount(std::string_view token) {
  if (token.empty() || token.size() > 7) return std::nullopt;
  std::uint32_t value = 0;
  for (const char character : token) {
    const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(character) - '0');
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return static_cast<float>(value);
}

// The characters with an effect of their own; every other one is appended while collecting.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> special{};
  for (const unsigned char character : {'-', '\r', '\n', ' '}) special[character] = true;
  return special;
}();

bool IsSpecial(char character) { return kSpecial[static_cast<unsigned char>(character)]; }

}  // namespace

ParseOutcome MeterParser::ParseChars(std::string_view piece, std::vector<float>* accepted) {
  // Length and flag live in locals while the loop runs and go back to the members on every
  // return: stores of the token's characters would otherwise force reloads of the members.
  std::size_t length = tokenLength_;
  bool capturing = capturing_;
  const auto keepState = [&] {
    tokenLength_ = length;
    capturing_ = capturing;
  };

  ParseOutcome outcome;
  const char* position = piece.data();
  const char* const end = position + piece.size();
  while (position != end) {
    // Ordinary characters come in runs; a run is appended at once, or ignored when not
    // collecting, which is what appending them one by one would do.
    const char* const runEnd = std::find_if(position, end, IsSpecial);
    if (capturing && runEnd != position) {
      const auto run = static_cast<std::size_t>(runEnd - position);
      if (run <= kMaxTokenLength - length) {
        std::copy(position, runEnd, token_.begin() + static_cast<std::ptrdiff_t>(length));
        length += run;
      } else {
        // No count is this long: drop the token and wait for the next carriage return, so an
        // endless token cannot grow the buffer.
        length = 0;
        capturing = false;
      }
    }
    if (runEnd == end) break;
    position = runEnd + 1;

    // The tests run in a fixed order: minus sign, carriage return, line feed, space.
    switch (*runEnd) {
      case '-':
        // Negative counts are never accepted; a minus inside a token discards it.
        length = 0;
        capturing = false;
        break;
      case '\r':
        length = 0;
        capturing = true;
        break;
      case '\n':
        length = 0;
        break;
      default: {  // the space
        const std::string_view text(token_.data(), length);
        if (text == kBanner) {
          // The meter's greeting. Parsing goes on with the rest of the piece, so a reading that
          // follows the banner in the same piece is not lost.
          capturing = false;
          length = 0;
          break;
        }
        if (capturing) {
          std::optional<float> value = ReadPlainCount(text);
          if (!value && !text.empty() && IsNumberText(text)) {
            value = TextToSingle(text);
            if (!value) {
              // Outside a single's range: collecting stays on and the buffer keeps the token,
              // so the next space tries the same conversion again.
              outcome.failure =
                  ParseFailure{kOverflowNumber, std::string(kOverflowDescription), kStepConvert};
              keepState();
              return outcome;
            }
          }
          if (value) {
            ++outcome.acceptedCount;
            outcome.lastAccepted = *value;
            if (accepted != nullptr) accepted->push_back(*value);
          }
          // The buffer keeps the token text until the next CR, LF or minus sign.
          capturing = false;
        }
        break;
      }
    }
  }
  keepState();
  return outcome;
}

}  // namespace kestrova
