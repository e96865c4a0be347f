// Fuzz target for the meter output parser: the input is cut into pieces at points the first
// bytes choose, and the parser must stay bounded and agree with a parse of the whole text.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "meter/meter_parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Result {
  std::vector<float> accepted;
  bool failed = false;
};

// Feeds one piece and checks what every call must hold.
void Feed(kestrova::MeterParser& parser, std::string_view piece, Result& result) {
  const std::size_t before = result.accepted.size();
  const kestrova::ParseOutcome outcome = parser.ParseChars(piece, &result.accepted);
  Check(static_cast<std::size_t>(outcome.acceptedCount) == result.accepted.size() - before);
  Check(outcome.lastAccepted.has_value() == (outcome.acceptedCount > 0));
  if (outcome.lastAccepted) Check(*outcome.lastAccepted == result.accepted.back());
  if (outcome.failure) {
    Check(outcome.failure->step == 200);
    Check(parser.Capturing());
    result.failed = true;
  }
  Check(parser.ParseBuffer().size() <= kestrova::MeterParser::kMaxTokenLength);
}

// Cuts the text by the piece lengths in turn; a zero length feeds an empty piece.
Result Parse(kestrova::MeterParser& parser, std::string_view text,
             const std::vector<std::size_t>& cuts) {
  Result result;
  if (std::none_of(cuts.begin(), cuts.end(), [](std::size_t length) { return length > 0; })) {
    for (std::size_t i = 0; i < cuts.size(); ++i) Feed(parser, {}, result);
    Feed(parser, text, result);
  } else {
    for (std::size_t position = 0, i = 0; position < text.size(); ++i) {
      const std::size_t length = std::min(cuts[i % cuts.size()], text.size() - position);
      Feed(parser, text.substr(position, length), result);
      position += length;
    }
  }
  for (const float count : result.accepted) Check(std::isfinite(count) && count >= 0.0f);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The low four bits of the first byte give how many of the next bytes are piece lengths.
  const std::size_t cutCount = std::min<std::size_t>(data[0] & 0x0F, size - 1);
  std::vector<std::size_t> cuts(data + 1, data + 1 + cutCount);
  const std::string_view text(reinterpret_cast<const char*>(data + 1 + cutCount),
                              size - 1 - cutCount);

  kestrova::MeterParser pieces;
  const Result cut = Parse(pieces, text, cuts);
  kestrova::MeterParser whole;
  const Result single = Parse(whole, text, {});

  // Without a failure, how the text was cut must not matter.
  if (!cut.failed && !single.failed) {
    Check(cut.accepted == single.accepted);
    Check(pieces.ParseBuffer() == whole.ParseBuffer());
    Check(pieces.Capturing() == whole.Capturing());
  }
  return 0;
}
