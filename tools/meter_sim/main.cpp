// The meter simulator's command line: reads the options and runs the simulator.
// The first line on standard output is always "DEVICE <path of the pseudo-terminal>".
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "simulator.h"

namespace kestrova::sim {

namespace {

// Turns the command line into an Options value and the outcome into the process's exit code. main
// calls ParseOptions, which walks the arguments once from left to right, converts numbers through
// ReadNumber and gives up at the first error it meets. Help is reported through a separate flag,
// which main tests before it looks for an error. Only a command line that passes every check
// reaches RunSimulator, whose result becomes the exit code.
template <typename Number>
bool ReadNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const char* const end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, value);
  // Both tests are needed: "12x" converts to 12 without an error, but the pointer stops at the x.
  // Leading blanks and a plus sign fail too, and so does a number too large for the type.
  return result.ec == std::errc{} && result.ptr == end;
}

}  // namespace

std::string Usage() {
  // The defaults quoted here are typed by hand, so a changed default in Options, or in the
  // simulator's choice of noise, must be changed here as well.
  return "Usage: meter-sim [options]\n"
         "Opens a pseudo-terminal and streams the meter's line protocol on it: the banner once,\n"
         "then one line per count (CR LF, the count, a blank, trailing text).\n"
         "The first line on standard output is \"DEVICE <path>\": point a COM number at that\n"
         "path, for example KESTROVA_COM1=<path> kestrova.\n"
         "\n"
         "What is sent (one of; default a constant 466 with noise 2, which Kestrova's start-up\n"
         "quick line, 666 counts at 0 dBm and 266 at -40 dBm, reads as -20.0 dBm):\n"
         "  --count N            a constant count N\n"
         "  --sweep A:B:SECONDS  a slow triangle from A to B and back, SECONDS each way; without\n"
         "                       a value 216:716:20, -45 to +5 dBm by the start-up quick line\n"
         "  --stdin              one line of standard input at a time, sent as it arrives:\n"
         "                         a count or any other word   sent as the count of a line\n"
         "                         banner                      the banner line again\n"
         "                         raw TEXT                    TEXT as it is, after the escapes\n"
         "                                                     \\r \\n \\t \\s (space) \\\\ \\xHH\n"
         "                         quit, or end of input       stop\n"
         "How it is sent:\n"
         "  --noise N            add uniform noise of +-N counts to each whole-number count\n"
         "                       (default 2; 0 for counts from standard input)\n"
         "  --rate LINES         lines per second for --count and --sweep (default 100)\n"
         "  --chunk N            write N bytes at a time, with a short gap between (default:\n"
         "                       whole lines)\n"
         "  --gap MS             the gap between chunks in milliseconds (default 2)\n"
         "Ending:\n"
         "  Ctrl+C (SIGINT), SIGTERM or SIGHUP stop it. So does the reader's going away: once\n"
         "  the device has been opened and closed again, it waits --linger SECONDS (default 2)\n"
         "  for a reader to open it again, then stops. After the end of standard input it waits\n"
         "  up to --linger SECONDS for the reader to take what was sent.\n"
         "  --linger SECONDS     see above\n"
         "  --stay               keep running when the reader closes the device\n"
         "Other:\n"
         "  --link PATH          also make PATH a symbolic link to the device (removed on exit;\n"
         "                       an existing symbolic link there is replaced)\n"
         "  --quiet              print only the DEVICE line\n"
         "  --help               this text\n";
}

// An option without a value of its own kind leaves the defaults of Options in place, and a
// repeated setting such as --rate keeps the last value.
std::optional<Options> ParseOptions(int argc, char** argv, std::string& error, bool& help) {
  Options options;
  int sources = 0;
  help = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    std::string_view value;
    // Tells "--link=", an empty value, from "--link", whose value is the next argument.
    bool hasValue = false;
    // The split is at the first equals sign, so "--link=a=b" gives the path "a=b".
    if (const std::size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
      hasValue = true;
    }
    const auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) {
        error = std::string(argument) + " needs a value";
        return false;
      }
      // Advancing the index here keeps the loop from reading the value as an option. The next
      // argument is taken whatever it looks like, so "--count -5" gets as far as the range check.
      value = argv[++i];
      return true;
    };
    const auto bad = [&](std::string_view what) {
      error =
          std::string(argument) + ": " + std::string(what) + ", not \"" + std::string(value) + "\"";
      return std::nullopt;
    };

    if (argument == "--help" || argument == "-h") {
      help = true;
      return options;
    } else if (argument == "--count") {
      if (!takeValue()) return std::nullopt;
      if (!ReadNumber(value, options.count) || options.count < 0) {
        return bad("a whole number of 0 or more");
      }
      options.source = CountSource::Constant;
      // Counts uses, not kinds: "--count 1 --count 2" is refused after the loop as well.
      ++sources;
    } else if (argument == "--sweep") {
      // Alone (last, or before another option) it sweeps the default span.
      if (!hasValue && (i + 1 >= argc || std::string_view(argv[i + 1]).starts_with("--"))) {
        options.source = CountSource::Sweep;
        ++sources;
        continue;
      }
      if (!takeValue()) return std::nullopt;
      const std::size_t first = value.find(':');
      // Without the test for a missing first colon, npos + 1 would wrap to 0 and search from the
      // start.
      const std::size_t second =
          first == std::string_view::npos ? first : value.find(':', first + 1);
      // For "216:716:20" the colons are at 3 and 7, which gives "216", "716" and "20". The missing
      // colon is tested first, so the substr calls get valid positions. In "1:2:3:4" the last
      // piece is "3:4", which ReadNumber refuses.
      if (second == std::string_view::npos ||
          !ReadNumber(value.substr(0, first), options.sweepFrom) ||
          !ReadNumber(value.substr(first + 1, second - first - 1), options.sweepTo) ||
          !ReadNumber(value.substr(second + 1), options.sweepSeconds) || options.sweepFrom < 0 ||
          options.sweepTo < 0 || !(options.sweepSeconds > 0.0)) {
        return bad("A:B:SECONDS with counts of 0 or more and SECONDS above 0");
      }
      options.source = CountSource::Sweep;
      ++sources;
    } else if (argument == "--stdin") {
      options.source = CountSource::Stdin;
      ++sources;
    } else if (argument == "--noise") {
      if (!takeValue()) return std::nullopt;
      // The option stays unset unless given, because the simulator then picks 2 or 0 by the
      // source; an explicit 0 must remain distinct from that.
      int noise = 0;
      if (!ReadNumber(value, noise) || noise < 0) return bad("a whole number of 0 or more");
      options.noise = noise;
    } else if (argument == "--rate") {
      if (!takeValue()) return std::nullopt;
      // The negated comparison also refuses "nan", which from_chars accepts. The simulator divides
      // 1 by this rate, so 0 must not pass.
      if (!ReadNumber(value, options.linesPerSecond) || !(options.linesPerSecond > 0.0) ||
          options.linesPerSecond > 100000.0) {
        return bad("lines per second above 0 and at most 100000");
      }
    } else if (argument == "--chunk") {
      if (!takeValue()) return std::nullopt;
      // The target is unsigned, so from_chars refuses a minus sign; 0 passes and means whole
      // lines.
      if (!ReadNumber(value, options.chunk)) return bad("a number of bytes");
    } else if (argument == "--gap") {
      if (!takeValue()) return std::nullopt;
      if (!ReadNumber(value, options.gapMilliseconds) || !(options.gapMilliseconds >= 0.0) ||
          options.gapMilliseconds > 10000.0) {
        return bad("milliseconds from 0 to 10000");
      }
    } else if (argument == "--linger") {
      if (!takeValue()) return std::nullopt;
      // With 0 the simulator stops at the first check that finds the device closed after a reader
      // had it open.
      if (!ReadNumber(value, options.lingerSeconds) || !(options.lingerSeconds >= 0.0) ||
          options.lingerSeconds > 86400.0) {
        return bad("seconds from 0 to 86400");
      }
    } else if (argument == "--stay") {
      options.stay = true;
    } else if (argument == "--link") {
      if (!takeValue()) return std::nullopt;
      // An empty path means "no link" to the simulator, so "--link=" would otherwise be ignored
      // silently.
      if (value.empty()) return bad("a path");
      options.linkPath = std::string(value);
    } else if (argument == "--quiet") {
      options.quiet = true;
    } else {
      // Quotes the argument as typed, since the shortened name has lost any "=value".
      error = "unknown option " + std::string(argv[i]);
      return std::nullopt;
    }
    if (hasValue && (argument == "--stdin" || argument == "--stay" || argument == "--quiet")) {
      error = std::string(argument) + " takes no value";
      return std::nullopt;
    }
  }
  if (sources > 1) {
    error = "choose one of --count, --sweep and --stdin";
    return std::nullopt;
  }
  return options;
}

}  // namespace kestrova::sim

int main(int argc, char** argv) {
  std::string error;
  bool help = false;
  const std::optional<kestrova::sim::Options> options =
      kestrova::sim::ParseOptions(argc, argv, error, help);
  // Must come before the run: with --help ParseOptions returns filled options too, and the
  // simulator would start.
  if (help) {
    std::fputs(kestrova::sim::Usage().c_str(), stdout);
    return 0;
  }
  if (!options) {
    std::fprintf(stderr, "meter-sim: %s\n\n%s", error.c_str(), kestrova::sim::Usage().c_str());
    // Differs from the 1 that RunSimulator returns when the terminal or the link cannot be made.
    return 2;
  }
  // The simulator keeps a reference to these options, so they must live until it returns.
  return kestrova::sim::RunSimulator(*options);
}
