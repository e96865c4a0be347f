// The meter output parser: turns the meter's text stream, in whatever pieces it arrives, into
// counts. A count stands after a carriage return and ends at the first blank of its line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A failure inside ParseChars: the error number, its description and the step it happened in.
struct ParseFailure {
  int number = 0;
  std::string description;
  int step = 0;
};

struct ParseOutcome {
  int acceptedCount = 0;                // counts accepted from this piece
  std::optional<float> lastAccepted;    // the last of them, for LastRawReading
  std::optional<ParseFailure> failure;  // parsing of the piece ended here
};

class MeterParser {
 public:
  static constexpr std::string_view kBanner = "VUXNEL";
  static constexpr std::size_t kMaxTokenLength = 32;

  // Parses one piece. When `accepted` is given, every accepted count is appended to it.
  ParseOutcome ParseChars(std::string_view piece, std::vector<float>* accepted = nullptr);

  std::string_view ParseBuffer() const { return {token_.data(), tokenLength_}; }
  bool Capturing() const { return capturing_; }

 private:
  // The token being collected. Fixed in size: an endless token cannot grow it.
  std::array<char, kMaxTokenLength> token_{};
  std::size_t tokenLength_ = 0;
  bool capturing_ = false;  // an over-long token is dropped by clearing this too
};

}  // namespace kestrova
