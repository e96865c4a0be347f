// Tests of the meter output parser (a table of pieces and the counts they yield) and of the
// COM port number to device resolution.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "meter/meter_parser.h"
#include "meter/port_names.h"
#include "settings/settings_store.h"

namespace kestrova {
namespace {

// Two tables supply plain data: pieces of meter output for a MeterParser, and port numbers for
// ResolveComPortDevice. A parser case sends its pieces in order to one parser, whose token buffer
// and capture flag last from call to call, so a count may be split over pieces. A port case
// replaces the process environment and the settings store with maps. Separate tests cover the
// optional list of counts, a token without end, a store that must stay unread and the real
// environment.
constexpr int kNoFailure = 0;

struct ParserCase {
  const char* name;
  std::vector<std::string> pieces;
  std::vector<float> counts;           // every count accepted, in order, over all pieces
  std::vector<int> failureSteps = {};  // per piece: the failing step, kNoFailure; empty for none
  // Left unset, this and the flag below are not checked; an empty string, by contrast, demands an
  // empty buffer.
  std::optional<std::string> buffer = std::nullopt;  // the token buffer after the last piece
  std::optional<bool> capturing = std::nullopt;      // the capture flag after the last piece
};

// The result becomes part of the test's name, so googletest needs it unique within its table and
// made of letters and digits.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& caseInfo) {
  return caseInfo.param.name;
}

std::string Repeat(char character, std::size_t times) { return std::string(times, character); }

// The 32-character limit: a count of exactly that length still reads, one more drops the token.
const std::string kLongest = "1" + Repeat('0', MeterParser::kMaxTokenLength - 1);
// Must stay below kLongest, since objects at namespace scope in one file are initialised in the
// order they are defined.
const std::string kTooLong = kLongest + "0";

// In the first row the carriage return starts collecting, "12" waits in the buffer, and the space
// after "34" completes 1234. That ends collecting, so "56" is ignored until the last carriage
// return empties the buffer and sets the flag again. 16777217 is 2^24 + 1, which a float cannot
// hold, so 16777216 comes out. The strings with a NUL give their length, as they would otherwise
// end at it, and are split before the "2" so that it is not read as part of the octal escape.
const ParserCase kParserCases[] = {
    {"TokenSplitAcrossPieces", {"\r\n12", "34 ", "56\r\n"}, {1234.0f}, {}, "", true},
    {"TwoLinesInOnePiece", {"\r\n1234 \r\n987 "}, {1234.0f, 987.0f}, {}, "987", false},
    {"TrailingTextIgnoredUntilCarriageReturn", {"\r\n1234 56 78\r\n9 "}, {1234.0f, 9.0f}},
    {"LineFeedBeforeCarriageReturn", {"\n\r1234 "}, {1234.0f}},
    {"MinusStopsCollecting", {"\r\n-12 "}, {}, {}, "", false},
    {"MinusInsideTokenDiscardsIt", {"\r\n12-34 "}, {}, {}, "", false},
    {"SpaceFirstEndsAnEmptyToken", {"\r\n 1234 "}, {}, {}, "", false},
    {"LettersAreNotACount", {"\r\nabc "}, {}, {}, "abc", false},
    {"NothingBeforeTheFirstCarriageReturn", {"1234 "}, {}, {}, "", false},
    {"ZeroIsStored", {"\r\n0 "}, {0.0f}},
    {"ExponentFormReads", {"\r\n1.5E3 "}, {1500.0f}},
    {"LeadingZerosRead", {"\r\n0002519 "}, {2519.0f}},
    {"SevenAndEightDigitCounts", {"\r\n9999999 \r\n16777217 "}, {9999999.0f, 16777216.0f}},
    {"PlusSignReads", {"\r\n+12 "}, {12.0f}},
    {"EmptyPieceDoesNothing", {""}, {}, {}, "", false},
    {"EmptyPieceInsideAToken", {"\r\n12", "", "34 "}, {1234.0f}},
    {"AllByteValuesAreCharacters",
     {"\r\n12\x01\xff\x80 "},
     {},
     {kNoFailure},
     "12\x01\xff\x80",
     false},
    {"NulByteIsACharacter",
     {std::string("\r\n1\0"
                  "2 ",
                  6)},
     {},
     {},
     std::string("1\0"
                 "2",
                 3)},

    // The banner: collecting stops and the buffer empties, and parsing goes on in the same piece.
    {"BannerThenCountInOnePiece", {"\r\nVUXNEL \r\n1234 "}, {1234.0f}},
    {"BannerThenCountInTwoPieces", {"\r\nVUXNEL ", "\r\n1234 "}, {1234.0f}},
    {"BannerStopsCollecting", {"\r\nVUXNEL 1234 "}, {}, {}, "", false},
    {"BannerWithTrailingText", {"\r\nVUXNEL V1.0 \r\n2519 counts"}, {2519.0f}},
    {"BannerIsCaseSensitive", {"\r\nvuxnel "}, {}, {}, "vuxnel", false},

    // A count outside a single's range: step 200 fails, the rest of the piece is skipped, and
    // collecting stays on with the token kept, so a later space fails again.
    {"OverflowSkipsRestOfPiece", {"\r\n1E39 \r\n5 "}, {}, {200}, "1E39", true},
    {"OverflowAgainOnNextSpace", {"\r\n1E39 ", " "}, {}, {200, 200}, "1E39", true},
    {"OverflowThenFreshToken", {"\r\n1E39 ", "\r\n7 "}, {7.0f}, {200, kNoFailure}, "7", false},
    {"CountsBeforeOverflowStillAccepted", {"\r\n3 \r\n1E39 "}, {3.0f}, {200}, "1E39", true},

    // A token is bounded: the longest count still reads; a longer one is dropped, and only a
    // carriage return starts collecting again.
    {"LongestTokenReads", {"\r\n" + kLongest + " "}, {1e31f}},
    {"TooLongTokenIsDropped", {"\r\n" + kTooLong + " "}, {}, {kNoFailure}, "", false},
    {"TooLongTokenRestIsNotCollected", {"\r\n" + kTooLong + "123"}, {}, {}, "", false},
    {"LineFeedDoesNotRestartAfterTooLong", {"\r\n" + kTooLong + "\n12 "}, {}, {}, "", false},
    {"CarriageReturnRestartsAfterTooLong", {"\r\n" + kTooLong, "\r\n55 "}, {55.0f}},
};

class ParserTableTest : public testing::TestWithParam<ParserCase> {};

TEST_P(ParserTableTest, YieldsTheExpectedCounts) {
  const ParserCase& testCase = GetParam();
  MeterParser parser;
  std::vector<float> accepted;
  std::vector<int> failureSteps;
  std::optional<float> lastRawReading;
  for (const std::string& piece : testCase.pieces) {
    // The list grows over all pieces, but an outcome counts only its own piece.
    const std::size_t before = accepted.size();
    const ParseOutcome outcome = parser.ParseChars(piece, &accepted);
    ASSERT_EQ(static_cast<std::size_t>(outcome.acceptedCount), accepted.size() - before);
    if (outcome.acceptedCount > 0) {
      ASSERT_TRUE(outcome.lastAccepted.has_value());
      EXPECT_EQ(*outcome.lastAccepted, accepted.back());
      lastRawReading = outcome.lastAccepted;
    } else {
      // A piece without a count must not repeat the last value of an earlier one.
      EXPECT_FALSE(outcome.lastAccepted.has_value());
    }
    if (outcome.failure) {
      EXPECT_EQ(outcome.failure->number, 6);
      EXPECT_EQ(outcome.failure->description, "Overflow");
    }
    // One entry for each piece keeps the list in step with the pieces: an overflow followed by a
    // good count gives {200, 0}.
    failureSteps.push_back(outcome.failure ? outcome.failure->step : kNoFailure);
    EXPECT_LE(parser.ParseBuffer().size(), MeterParser::kMaxTokenLength);
  }

  EXPECT_EQ(accepted, testCase.counts);
  if (!testCase.counts.empty()) {
    // The value outlasts later pieces that yield nothing: in the first row the third piece accepts
    // no count and 1234 stays.
    EXPECT_EQ(lastRawReading, testCase.counts.back());
  }
  if (testCase.failureSteps.empty()) {
    // Three pieces and no steps listed mean {0, 0, 0}.
    EXPECT_EQ(failureSteps, std::vector<int>(testCase.pieces.size(), kNoFailure));
  } else {
    EXPECT_EQ(failureSteps, testCase.failureSteps);
  }
  if (testCase.buffer) {
    EXPECT_EQ(parser.ParseBuffer(), *testCase.buffer);
  }
  if (testCase.capturing) {
    EXPECT_EQ(parser.Capturing(), *testCase.capturing);
  }
}

INSTANTIATE_TEST_SUITE_P(Pieces, ParserTableTest, testing::ValuesIn(kParserCases),
                         CaseName<ParserCase>);

TEST(MeterParserTest, AcceptedListIsOptional) {
  MeterParser parser;
  // Called without a list, the parser still reports how many counts it took and the last of them.
  const ParseOutcome outcome = parser.ParseChars("\r\n12 \r\n34 ");
  EXPECT_EQ(outcome.acceptedCount, 2);
  EXPECT_EQ(outcome.lastAccepted, 34.0f);
}

TEST(MeterParserTest, EndlessTokenKeepsMemoryFlat) {
  MeterParser parser;
  // Without this carriage return no digit would be collected, and the size check below would prove
  // nothing.
  parser.ParseChars("\r\n");
  const std::string piece = Repeat('7', 4096);
  for (int i = 0; i < 1024; ++i) {  // 4 MiB without a single space
    const ParseOutcome outcome = parser.ParseChars(piece);
    ASSERT_EQ(outcome.acceptedCount, 0);
    ASSERT_FALSE(outcome.failure.has_value());
    ASSERT_LE(parser.ParseBuffer().size(), MeterParser::kMaxTokenLength);
  }

  // A carriage return brings the parser back after the dropped token, with nothing of the sevens
  // left in the count.
  const ParseOutcome outcome = parser.ParseChars("\r\n55 ");
  EXPECT_EQ(outcome.acceptedCount, 1);
  EXPECT_EQ(outcome.lastAccepted, 55.0f);
}

// A store that answers from a map and remembers what it was asked.
class FakeSettingsStore : public SettingsStore {
 public:
  std::map<std::string, std::string> entries;  // "application/section/key" -> text
  // Mutable because ReadSetting is const and still has to record each path.
  mutable std::vector<std::string> reads;

  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override {
    std::string path =
        std::string(application) + "/" + std::string(section) + "/" + std::string(key);
    reads.push_back(path);
    const auto found = entries.find(path);
    // The default stands in only for a missing key; an entry with empty text is returned as it is.
    return found == entries.end() ? std::string(defaultText) : found->second;
  }
  bool WriteSetting(std::string_view, std::string_view, std::string_view,
                    std::string_view) override {
    return false;
  }
};

struct PortCase {
  const char* name;
  int portNumber;
  // A name missing here is looked up as nullopt, one with empty text as an empty string; the table
  // has a row for each.
  std::map<std::string, std::string> environment;
  std::map<std::string, std::string> settings;
  std::string expected;
};

// Without an override, port n becomes /dev/ttyS(n - 1), so 3 gives /dev/ttyS2. Port 0 yields an
// empty name even though its row sets a matching variable.
const PortCase kPortCases[] = {
    {"EnvironmentFirst",
     3,
     {{"KESTROVA_COM3", "/tmp/meter"}},
     {{"Kestrova/Settings/PortCOM3", "/dev/ttyUSB0"}},
     "/tmp/meter"},
    {"EmptyEnvironmentFallsToSetting",
     3,
     {{"KESTROVA_COM3", ""}},
     {{"Kestrova/Settings/PortCOM3", "/dev/ttyUSB0"}},
     "/dev/ttyUSB0"},
    {"SettingWhenNoEnvironment",
     3,
     {},
     {{"Kestrova/Settings/PortCOM3", "/dev/ttyUSB0"}},
     "/dev/ttyUSB0"},
    {"OtherPortsOverrideIgnored",
     3,
     {{"KESTROVA_COM1", "/tmp/meter"}},
     {{"Kestrova/Settings/PortCOM1", "/dev/ttyUSB0"}},
     "/dev/ttyS2"},
    {"SettingOfAnotherApplicationIgnored",
     1,
     {},
     {{"QelMeter/Settings/PortCOM1", "/dev/x"}},
     "/dev/ttyS0"},
    {"DefaultFirstPort", 1, {}, {}, "/dev/ttyS0"},
    {"DefaultLastPort", 16, {}, {}, "/dev/ttyS15"},
    {"DefaultBeyondMenu", 17, {}, {}, "/dev/ttyS16"},
    {"NoPortZero", 0, {{"KESTROVA_COM0", "/tmp/meter"}}, {}, ""},
    {"NoNegativePort", -1, {}, {}, ""},
};

class PortNameTest : public testing::TestWithParam<PortCase> {};

TEST_P(PortNameTest, ResolvesInOrder) {
  const PortCase& testCase = GetParam();
  FakeSettingsStore store;
  store.entries = testCase.settings;
  const EnvironmentLookup environment =
      [&testCase](const std::string& name) -> std::optional<std::string> {
    const auto found = testCase.environment.find(name);
    if (found == testCase.environment.end()) return std::nullopt;
    return found->second;
  };
#ifdef _WIN32
  // The rows state the Linux defaults. On Windows an expected /dev/ttyS2 for port 3 turns into
  // COM3, while /dev/ttyUSB0 lacks the prefix and is kept.
  const bool platformDefault = testCase.expected.rfind("/dev/ttyS", 0) == 0;
  const std::string expected =
      platformDefault ? "COM" + std::to_string(testCase.portNumber) : testCase.expected;
#else
  const std::string expected = testCase.expected;
#endif
  EXPECT_EQ(ResolveComPortDevice(testCase.portNumber, store, environment), expected);
}

// The prefix puts these cases in the suite Order/PortNameTest, apart from the plain tests below
// that use the name PortNameTest without the fixture.
INSTANTIATE_TEST_SUITE_P(Order, PortNameTest, testing::ValuesIn(kPortCases), CaseName<PortCase>);

TEST(PortNameTest, EnvironmentOverrideSkipsTheStore) {
  FakeSettingsStore store;
  const EnvironmentLookup environment = [](const std::string&) {
    return std::optional<std::string>("/tmp/meter");
  };
  EXPECT_EQ(ResolveComPortDevice(2, store, environment), "/tmp/meter");
  // The device alone would not show this: the store must not even be asked once the environment
  // has answered.
  EXPECT_TRUE(store.reads.empty());
}

#ifndef _WIN32
TEST(PortNameTest, ProcessEnvironmentReadsTheRealEnvironment) {
  // The lookup is made before the variable is set, so it has to read the environment at each call
  // and not keep a copy from its creation.
  const EnvironmentLookup environment = ProcessEnvironment();
  ::setenv("KESTROVA_PORT_NAMES_TEST", "/dev/pts/99", 1);
  EXPECT_EQ(environment("KESTROVA_PORT_NAMES_TEST"), "/dev/pts/99");
  ::unsetenv("KESTROVA_PORT_NAMES_TEST");
  // An unset variable has to come back as nullopt, not as empty text.
  EXPECT_EQ(environment("KESTROVA_PORT_NAMES_TEST"), std::nullopt);
}
#endif

}  // namespace
}  // namespace kestrova
