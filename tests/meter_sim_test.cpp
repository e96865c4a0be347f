// The meter simulator's defaults read as a bench level by the quick line a new user starts with:
// every count it sends, noise included, and the level the program then shows and publishes.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QProcess>
#include <QRegularExpression>

#include "base/number_text.h"
#include "measure/reading_conversion.h"
#include "settings/setting_keys.h"
#include "support/app_fixture.h"
#include "support/program_process.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr float kLowestBenchLevel = -70.0f;
constexpr float kHighestBenchLevel = 10.0f;

// A level by Range 2's quick line as start-up reads it from an empty store.
float StartupLevel(float count) {
  const float zero = TextToSingle(setting::kZerodBmRange[2].defaultText).value_or(0.0f);
  const float minus40 = TextToSingle(setting::kMinus40dBmRange[2].defaultText).value_or(0.0f);
  return QuickLineLevel(count, zero, QuickLineSlope(zero, minus40)).value_or(1e9f);
}

// The simulator as a user starts it, read from its device as the program would.
class RunningSimulator {
 public:
  explicit RunningSimulator(const QStringList& arguments) {
    process_.setProgram(BuiltProgramPath(QStringLiteral("meter-sim")));
    process_.setArguments(QStringList{QStringLiteral("--stay")} + arguments);
    process_.start();
    if (!process_.waitForStarted(5000)) return;
    // "DEVICE <path>", then what it sends.
    const auto until = Clock::now() + 5s;
    while (Clock::now() < until && (device_.isEmpty() || description_.isEmpty())) {
      if (!process_.canReadLine() && !process_.waitForReadyRead(100)) continue;
      const QString line = QString::fromUtf8(process_.readLine()).trimmed();
      if (line.startsWith(QStringLiteral("DEVICE "))) device_ = line.mid(7);
      if (line.startsWith(QStringLiteral("meter-sim: "))) description_ = line;
    }
  }
  ~RunningSimulator() {
    process_.terminate();
    process_.waitForFinished(5000);
  }

  const QString& Device() const { return device_; }
  const QString& Description() const { return description_; }

  // The counts of the lines that come within `span`.
  std::vector<int> Counts(std::chrono::milliseconds span) const {
    std::vector<int> counts;
    const int fd = ::open(device_.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return counts;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::string text;
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
      char buffer[4096];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
      std::this_thread::sleep_for(5ms);
    }
    ::close(fd);
    // Whole lines only: "\r\n<count> ...", the banner aside.
    const QRegularExpression line(QStringLiteral("\r\n(\\d+) "));
    for (auto match = line.globalMatch(QString::fromStdString(text)); match.hasNext();) {
      counts.push_back(match.next().captured(1).toInt());
    }
    return counts;
  }

 private:
  QProcess process_;
  QString device_;
  QString description_;
};

struct DefaultCase {
  const char* name;
  QStringList arguments;
  // The counts it says it sends between, before noise, and the noise.
  const char* described;
};

class MeterSimDefaultsTest : public ::testing::TestWithParam<DefaultCase> {
 protected:
  void SetUp() override { EnsureApplication(); }
};

TEST_P(MeterSimDefaultsTest, EverythingItSendsIsABenchLevel) {
  const RunningSimulator simulator(GetParam().arguments);
  ASSERT_FALSE(simulator.Device().isEmpty());
  const QRegularExpressionMatch said =
      QRegularExpression(QString::fromLatin1(GetParam().described)).match(simulator.Description());
  ASSERT_TRUE(said.hasMatch()) << simulator.Description().toStdString();
  const int lowest = said.captured(1).toInt() - said.captured(3).toInt();
  const int highest = (said.captured(2).isEmpty() ? said.captured(1) : said.captured(2)).toInt() +
                      said.captured(3).toInt();
  EXPECT_GE(StartupLevel(static_cast<float>(lowest)), kLowestBenchLevel) << lowest;
  EXPECT_LE(StartupLevel(static_cast<float>(highest)), kHighestBenchLevel) << highest;

  const std::vector<int> counts = simulator.Counts(700ms);
  ASSERT_GE(counts.size(), 20U);
  for (const int count : counts) {
    EXPECT_GE(count, lowest);
    EXPECT_LE(count, highest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, MeterSimDefaultsTest,
    ::testing::Values(DefaultCase{"count", {}, "^meter-sim: sending (\\d+)()(?: \\+-(\\d+))? "},
                      DefaultCase{"sweep",
                                  {QStringLiteral("--sweep")},
                                  "^meter-sim: sweeping (\\d+) to (\\d+)(?: \\+-(\\d+))? "},
                      DefaultCase{"sweep before another option",
                                  {QStringLiteral("--sweep"), QStringLiteral("--rate"),
                                   QStringLiteral("200")},
                                  "^meter-sim: sweeping (\\d+) to (\\d+)(?: \\+-(\\d+))? "}),
    [](const ::testing::TestParamInfo<DefaultCase>& param) {
      std::string name = param.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// With an empty store and the simulator as it starts, Start shows the level the quick line gives
// its count: -20.0 dBm, give or take the noise.
TEST(MeterSimProgramTest, ANewUserSeesABenchLevelAfterStart) {
  EnsureApplication();
  ProgramFolders folders;
  ASSERT_TRUE(folders.IsValid());
  const RunningSimulator simulator({});
  ASSERT_FALSE(simulator.Device().isEmpty());
  QProcess program;
  ASSERT_TRUE(folders.Start(program, {QStringLiteral("--start"), QStringLiteral("--print-boxes")},
                            {QStringLiteral("KESTROVA_COM1=") + simulator.Device()}));
  const auto until = Clock::now() + 10s;
  while (folders.Published("Reading").empty() && Clock::now() < until) {
    std::this_thread::sleep_for(50ms);
  }
  // Past the smoothing's first passes.
  std::this_thread::sleep_for(1s);
  const std::optional<float> level = TextToSingle(folders.Published("Reading"));
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(5000));
  ASSERT_TRUE(level.has_value());
  EXPECT_GE(*level, -20.2f);
  EXPECT_LE(*level, -19.8f);
  EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()), QString());  // no box came
}

}  // namespace
}  // namespace kestrova::testing
