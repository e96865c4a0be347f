// Publishing to a broker as the program does it, against a broker the test starts: "Active"
// retained from start-up on, "Y" and the store's readings while measuring, "N" after Stop;
// the broker killed and back while measuring; the program killed; and no connection at all
// while no broker is set.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "mqtt_test_broker.h"
#include "support/app_fixture.h"
#include "support/program_process.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {
namespace {

using std::chrono::milliseconds;
using namespace std::chrono_literals;

const std::string kTopic = "lab/bench1";

class MqttProgramTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-mqtt-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    broker_ = std::make_unique<TestBroker>(folder_);
    ASSERT_TRUE(broker_->Start()) << broker_->LogText();
    ASSERT_TRUE(pty_.IsOpen());
    PointComAt(1, pty_.DevicePath());
    WriteDefaultCalFile();
    StoreSetting("ZerodBmRange2", "2519");
    StoreSetting("Minus40dBmRange2", "913");
  }
  void TearDown() override {
    AppFixture::TearDown();
    broker_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void PublishTo(const std::string& topic) {
    StoreSetting("MqttHost", "127.0.0.1");
    StoreSetting("MqttPort", std::to_string(broker_->Port()));
    StoreSetting("MqttTopic", topic);
  }

  // Runs the loop, calling `perPass` with the pass number after each pass, until it returns
  // false; the meter sends a line every 5 ms while the port is open.
  void Measure(const std::function<bool(int pass)>& perPass) {
    MainWindow& window = Window();
    window.show();
    int pass = 0;
    Loop().onPass = [&](std::optional<float>) {
      if (!perPass(++pass)) {
        QTimer::singleShot(0, &window, [&window] { window.cmdStop->click(); });
      }
    };
    std::jthread meter([this](const std::stop_token& stop) {
      while (!stop.stop_requested()) {
        if (pty_.HeldOpenBy(0)) pty_.Write("\r\n" + count_ + " x");
        std::this_thread::sleep_for(5ms);
      }
    });
    QTest::mouseClick(window.cmdContinuous, Qt::LeftButton);
    Loop().onPass = nullptr;
  }

  std::filesystem::path folder_;
  std::unique_ptr<TestBroker> broker_;
  PseudoTerminal pty_;
  std::string count_ = "1700";
};

TEST_F(MqttProgramTest, ActiveAndReadingFollowTheStore) {
  PublishTo(kTopic);
  TestSubscriber early(broker_->Port(), kTopic + "/#");
  ASSERT_TRUE(early.WaitSubscribed(5s));
  Window();
  ASSERT_TRUE(early.WaitForLatest(kTopic + "/active", "N", 5s));
  // A dashboard that connects later sees the state at once: retained.
  TestSubscriber late(broker_->Port(), kTopic + "/#");
  ASSERT_TRUE(late.WaitSubscribed(5s));
  ASSERT_TRUE(late.WaitForLatest(kTopic + "/active", "N", 5s));
  ASSERT_TRUE(late.WaitForLatest(kTopic + "/status", "online", 5s));
  EXPECT_TRUE(late.MessagesOn(kTopic + "/active").front().retained);

  std::optional<std::string> activeWhileMeasuring;
  Measure([&](int pass) {
    if (pass == 100) activeWhileMeasuring = late.Latest(kTopic + "/active");
    return pass < 150;
  });
  EXPECT_EQ(activeWhileMeasuring, "Y");
  EXPECT_TRUE(late.WaitForLatest(kTopic + "/active", "N", 5s));
  EXPECT_TRUE(late.WaitForLatest(kTopic + "/reading", Published("Reading"), 5s));
  EXPECT_EQ(Published("Reading"), "-20.4");
}

// The smoothing's warm-up is the store's alone: the broker only ever sees measured levels, and
// the limit's word beside them, retained.
TEST_F(MqttProgramTest, OnlyMeasuredLevelsGoOutAndTheLimitBesideThem) {
  PublishTo(kTopic);
  StoreSetting("LimitHigh", "-25");
  TestSubscriber watcher(broker_->Port(), kTopic + "/#");
  ASSERT_TRUE(watcher.WaitSubscribed(5s));
  Window();
  ASSERT_TRUE(watcher.WaitForLatest(kTopic + "/active", "N", 5s));
  Measure([&](int pass) { return pass < 100; });
  EXPECT_TRUE(watcher.WaitForLatest(kTopic + "/limit", "high", 5s));
  // Retained: a dashboard that connects later sees it at once.
  TestSubscriber late(broker_->Port(), kTopic + "/#");
  EXPECT_TRUE(late.WaitForLatest(kTopic + "/limit", "high", 5s));
  ASSERT_TRUE(watcher.WaitForLatest(kTopic + "/reading", "-20.4", 5s));
  for (const ReceivedMessage& message : watcher.MessagesOn(kTopic + "/reading")) {
    EXPECT_EQ(message.payload, "-20.4");
  }
  // Limits off: the retained word is cleared, not left standing.
  StoreSetting("LimitHigh", "");
  Measure([&](int pass) { return pass < 20; });
  EXPECT_TRUE(watcher.WaitForLatest(kTopic + "/limit", "", 5s));
}

TEST_F(MqttProgramTest, ABrokerThatGoesAndComesBackCostsTheLoopNothing) {
  PublishTo(kTopic);
  TestSubscriber watcher(broker_->Port(), kTopic + "/#");
  ASSERT_TRUE(watcher.WaitSubscribed(5s));
  std::vector<Clock::time_point> passes;
  bool restarted = false;
  std::optional<Clock::time_point> backAt;
  Measure([&](int pass) {
    passes.push_back(Clock::now());
    if (pass == 100) broker_->Kill();
    if (pass == 200) restarted = broker_->Start();
    if (pass == 200) backAt = Clock::now();
    if (pass == 201) count_ = "1800";  // a new level, for after the return
    // Until the broker has the new level, or 10 s after its return.
    return pass < 200 ||
           (watcher.Latest(kTopic + "/reading") != "-17.9" && Clock::now() - *backAt < 10s);
  });
  ASSERT_TRUE(restarted);
  EXPECT_TRUE(watcher.WaitForLatest(kTopic + "/reading", "-17.9", 1s));
  // Back within a few seconds of the broker's return.
  ASSERT_GT(passes.size(), 201u);
  EXPECT_LT(passes.back() - *backAt, 8s);
  // The passes while the broker was gone came as fast as those before.
  const auto rate = [&](std::size_t from, std::size_t to) {
    return static_cast<double>(to - from) /
           std::chrono::duration<double>(passes[to] - passes[from]).count();
  };
  const double before = rate(1, 99);
  const double without = rate(101, 199);
  std::printf("loop passes per second: %.1f with the broker, %.1f without it\n", before, without);
  EXPECT_GT(without, 0.8 * before);
}

TEST_F(MqttProgramTest, NoBrokerSetMeansNoConnectionAttempted) {
  Measure([](int pass) { return pass < 50; });
  EXPECT_EQ(broker_->ClientsConnected(), 0);
}

std::filesystem::path NewFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-mqtt-XXXXXX");
  return mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : "";
}

// A broker, a subscriber to the topic, and the program's folders with publishing to it.
struct ProgramBesideABroker {
  ProgramBesideABroker()
      : folder(NewFolder()),
        broker(folder),
        started(broker.Start()),
        watcher(broker.Port(), kTopic + "/#") {
    folders.StoreSetting("MqttHost", "127.0.0.1");
    folders.StoreSetting("MqttPort", std::to_string(broker.Port()));
    folders.StoreSetting("MqttTopic", kTopic);
  }
  ~ProgramBesideABroker() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  bool Ready() { return started && watcher.WaitSubscribed(5s); }

  std::filesystem::path folder;
  TestBroker broker;
  bool started;
  TestSubscriber watcher;
  ProgramFolders folders;
};

// The program killed: the broker says so to the dashboards by the program's last will.
TEST(MqttProgramProcessTest, AKilledProgramIsShownOffline) {
  EnsureApplication();
  ProgramBesideABroker beside;
  ASSERT_TRUE(beside.Ready()) << beside.broker.LogText();
  const TestSubscriber& watcher = beside.watcher;
  const ProgramFolders& folders = beside.folders;
  QProcess program;
  ASSERT_TRUE(folders.Start(program, {QStringLiteral("--print-boxes")}));
  EXPECT_TRUE(watcher.WaitForLatest(kTopic + "/status", "online", 10s));
  EXPECT_TRUE(watcher.WaitForLatest(kTopic + "/active", "N", 5s));
  program.kill();
  ASSERT_TRUE(program.waitForFinished(5000));
  EXPECT_TRUE(watcher.WaitForLatest(kTopic + "/status", "offline", 10s));
}

// Ending the program by any route: the broker hears "N", then "offline" from the program itself
// and a clean DISCONNECT, all before the process has ended, not only its last will.
struct LeaveCase {
  const char* title;
  int signal;  // 0: the main window is closed, as File > Exit closes it
};

class MqttLeaveTest : public ::testing::TestWithParam<LeaveCase> {};

TEST_P(MqttLeaveTest, TheProgramSaysOfflineItselfBeforeItEnds) {
  const LeaveCase& c = GetParam();
  EnsureApplication();
  ProgramBesideABroker beside;
  ASSERT_TRUE(beside.Ready()) << beside.broker.LogText();
  const TestBroker& broker = beside.broker;
  const TestSubscriber& watcher = beside.watcher;
  const ProgramFolders& folders = beside.folders;
  PseudoTerminal pty;
  ASSERT_TRUE(pty.IsOpen());
  KeepTerminalHandlesFromChildren(pty);
  QProcess program;
  ASSERT_TRUE(
      folders.Start(program,
                    {QStringLiteral("--print-boxes"), QStringLiteral("--start-then-close"),
                     c.signal == 0 ? QStringLiteral("1500") : QStringLiteral("60000")},
                    {QStringLiteral("KESTROVA_COM1=") + QString::fromStdString(pty.DevicePath())}));
  const qint64 pid = program.processId();
  bool signalled = false;
  std::optional<Clock::time_point> offlineAt;
  const Clock::time_point deadline = Clock::now() + 20s;
  while (!program.waitForFinished(5) && Clock::now() < deadline) {
    if (pty.HeldOpenBy(static_cast<int>(pid))) pty.Write("\r\n1700 x");
    if (!offlineAt && watcher.Latest(kTopic + "/status") == "offline" && Running(pid)) {
      offlineAt = Clock::now();
    }
    if (c.signal != 0 && !signalled && watcher.Latest(kTopic + "/active") == "Y") {
      std::this_thread::sleep_for(300ms);
      ::kill(static_cast<pid_t>(pid), c.signal);
      signalled = true;
    }
  }
  ASSERT_EQ(program.state(), QProcess::NotRunning);
  EXPECT_EQ(program.exitCode(), 0);
  EXPECT_TRUE(offlineAt.has_value()) << "\"offline\" came only after the process had ended";
  // "N" before "offline", and the leave was a clean one, not the broker's last will.
  const std::vector<ReceivedMessage> messages = watcher.Messages();
  std::vector<std::string> order;
  for (const ReceivedMessage& message : messages) {
    if (message.topic == kTopic + "/active" || message.topic == kTopic + "/status") {
      order.push_back(message.payload);
    }
  }
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[order.size() - 2], "N");
  EXPECT_EQ(order.back(), "offline");
  EXPECT_NE(broker.LogText().find("Received DISCONNECT from kestrova-"), std::string::npos)
      << broker.LogText();
}

INSTANTIATE_TEST_SUITE_P(Ways, MqttLeaveTest,
                         ::testing::Values(LeaveCase{"FileExit", 0}, LeaveCase{"Sigterm", SIGTERM},
                                           LeaveCase{"Sigint", SIGINT},
                                           LeaveCase{"Sighup", SIGHUP}),
                         [](const ::testing::TestParamInfo<LeaveCase>& param) {
                           return std::string(param.param.title);
                         });

}  // namespace
}  // namespace kestrova::testing
