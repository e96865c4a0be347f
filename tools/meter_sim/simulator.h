// The meter simulator: a pseudo-terminal that speaks the meter's line protocol, so Kestrova can
// be run and tested without the hardware. POSIX only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sim {

enum class CountSource {
  Constant,  // one count, with noise
  Sweep,     // a triangle between two counts
  Stdin,     // counts and commands read from standard input, one per line
};

struct Options {
  CountSource source = CountSource::Constant;
  // Levels a bench shows, by the quick line Kestrova starts with (666 counts at 0 dBm, 266 at
  // -40 dBm): -20.0 dBm, and a sweep from -45 to +5 dBm, noise included.
  int count = 466;
  int sweepFrom = 216;
  int sweepTo = 716;
  double sweepSeconds = 20.0;  // from one end to the other
  std::optional<int> noise;    // +-counts; unset means 2, or 0 for counts from standard input
  double linesPerSecond = 100.0;
  std::size_t chunk = 0;         // bytes per write; 0 writes whole lines
  double gapMilliseconds = 2.0;  // pause between the pieces of a chunked line
  double lingerSeconds = 2.0;    // how long a closed device waits for its reader to come back
  bool stay = false;             // never stop because the reader closed the device
  std::string linkPath;          // a symbolic link to the device, removed on exit
  bool quiet = false;
};

// Command-line reading; the usage text is the reference for every option.
std::string Usage();
// Empty optional with `error` set on a bad command line; `help` set for --help.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error, bool& help);

// The protocol as the meter sends it: every line starts with CR LF, a count ends at its first
// blank, and the rest of the line is ignored by the reader.
std::string BannerLine();
std::string CountLine(std::string_view token);

// The count of a triangle sweep `elapsedSeconds` after its start.
int SweepCount(int from, int to, double seconds, double elapsedSeconds);

// Decodes \r \n \t \s (space) \\ and \xHH; empty optional on a bad escape.
std::optional<std::string> DecodeEscapes(std::string_view text);

// Runs until a signal, the reader's leaving or the end of standard input. Returns the exit code.
int RunSimulator(const Options& options);

}  // namespace kestrova::sim
