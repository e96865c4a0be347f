// The broker's password in the system's keychain, run inside a session bus of its own
// (with_session_bus.sh): with an unlocked keyring the password typed once is kept there, never in
// the settings file, and a new start publishes with it; with no keychain on the bus it is kept
// for the run, the window is never held up, and the next start asks for it in the dialog.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <qt6keychain/keychain.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>

#include "mqtt/mqtt_connection.h"
#include "mqtt/mqtt_dialog.h"
#include "mqtt_test_broker.h"
#include "settings/ini_settings_store.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

const std::string kPassword = "s3cret-pass";

// The window thread's longest stretch without serving its events while `done` is awaited:
// a 10 ms timer on it, as the loop tests measure.
qint64 LongestStallWhile(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer sinceTick;
  sinceTick.start();
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout,
                   [&] { longest = std::max(longest, sinceTick.restart()); });
  ticker.start();
  QDeadlineTimer deadline(timeoutMs);
  while (!done() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  return std::max(longest, sinceTick.elapsed());
}

class MqttKeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(root_.isValid());
    store_ = std::make_unique<IniSettingsStore>(root_.path().toStdString());
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-mqtt-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    broker_ = std::make_unique<TestBroker>(folder_, TestBrokerSecurity{"bench", kPassword});
    ASSERT_TRUE(broker_->Start()) << broker_->LogText();
    for (const auto& [key, value] : {std::pair{"MqttHost", std::string("127.0.0.1")},
                                     std::pair{"MqttPort", std::to_string(broker_->PasswordPort())},
                                     std::pair{"MqttTopic", std::string("lab/keychain")},
                                     std::pair{"MqttUser", std::string("bench")}}) {
      ASSERT_TRUE(store_->WriteSetting("Kestrova", "Settings", key, value));
    }
  }
  void TearDown() override {
    broker_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // One run of the program's MQTT side: its publisher and what puts its settings together.
  struct Run {
    explicit Run(SettingsStore& store)
        : publisher(MqttIdentity{"BENCH-7", "1"}),
          connection(store, "Kestrova", "BENCH-7", publisher) {
      QObject::connect(&connection, &MqttConnection::KeychainAnswered, [this] { ++answers; });
    }
    MqttPublisher publisher;
    MqttConnection connection;
    int answers = 0;
  };

  MqttSettings Typed() const {
    MqttSettings settings = ReadMqttSettings(*store_, "Kestrova", "BENCH-7");
    settings.password = kPassword;
    return settings;
  }

  // The dialog's OK with the password typed, and a measurement starting.
  void TypeThePassword(Run& run) const {
    run.connection.Apply(Typed());
    run.publisher.PublishActive("Y");
  }

  QByteArray SettingsFile() const {
    QFile file(root_.filePath(QStringLiteral("Kestrova/Kestrova.ini")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The status line of the dialog opened over this run.
  QString DialogStatus(Run& run) {
    MqttDialog dialog(
        *store_, "Kestrova", prompter_, [](const MqttSettings&) {},
        [&run] { return run.connection.Status(); }, nullptr,
        [&run](const MqttSettings& settings) { return run.connection.HasPassword(settings); });
    return dialog.lblMqttStatus->text();
  }

  QTemporaryDir root_;
  std::unique_ptr<IniSettingsStore> store_;
  std::filesystem::path folder_;
  std::unique_ptr<TestBroker> broker_;
  ScriptedPrompter prompter_;
};

TEST_F(MqttKeychainTest, ThePasswordTypedOnceIsKeptInTheKeychainAndUsedAtTheNextStart) {
  TestSubscriber watcher(broker_->Port(), "lab/keychain/#");
  ASSERT_TRUE(watcher.WaitSubscribed(5s));
  {
    Run first(*store_);
    TypeThePassword(first);
    const qint64 stall = LongestStallWhile([&] { return first.answers > 0; }, 30000);
    ASSERT_EQ(first.answers, 1);
    std::printf("keychain write: the window thread's longest stall %lld ms\n",
                static_cast<long long>(stall));
    EXPECT_LT(stall, 100);
    EXPECT_EQ(first.connection.Status().note, "The password is kept in the system's keychain.");
    EXPECT_TRUE(watcher.WaitForLatest("lab/keychain/active", "Y", 5s));
  }
  EXPECT_FALSE(SettingsFile().isEmpty());
  EXPECT_FALSE(SettingsFile().contains(QByteArray::fromStdString(kPassword)));

  // In the keychain, under the service "Kestrova" and a key naming the user, host and port.
  QKeychain::ReadPasswordJob job(QStringLiteral("Kestrova"));
  job.setAutoDelete(false);
  job.setKey(QStringLiteral("mqtt:bench@127.0.0.1:") + QString::number(broker_->PasswordPort()));
  bool done = false;
  QObject::connect(&job, &QKeychain::Job::finished, [&done] { done = true; });
  job.start();
  LongestStallWhile([&] { return done; }, 30000);
  ASSERT_TRUE(done);
  EXPECT_EQ(job.error(), QKeychain::NoError) << job.errorString().toStdString();
  EXPECT_EQ(job.textData().toStdString(), kPassword);

  // The next start reads it back and publishes with it; the dialog shows none of it.
  watcher.Clear();
  Run next(*store_);
  next.connection.Start();
  LongestStallWhile([&] { return next.answers > 0; }, 30000);
  ASSERT_TRUE(WaitUntil([&] { return next.publisher.Status().connected; }, 5s))
      << next.publisher.Status().reason;
  next.publisher.PublishActive("N");
  EXPECT_TRUE(watcher.WaitForLatest("lab/keychain/active", "N", 5s));
  EXPECT_EQ(DialogStatus(next), QStringLiteral("Connected"));
  EXPECT_TRUE(next.connection.HasPassword(ReadMqttSettings(*store_, "Kestrova", "BENCH-7")));
}

// No Secret Service on the bus: a keychain job fails only after the bus's activation timeout.
TEST_F(MqttKeychainTest, WithoutAKeychainThePasswordIsKeptForThisRunAndAskedForAtTheNextStart) {
  TestSubscriber watcher(broker_->Port(), "lab/keychain/#");
  ASSERT_TRUE(watcher.WaitSubscribed(5s));
  {
    Run first(*store_);
    TypeThePassword(first);
    // Published at once, long before the keychain gives up.
    EXPECT_TRUE(watcher.WaitForLatest("lab/keychain/active", "Y", 5s));
    const qint64 stall = LongestStallWhile([&] { return first.answers > 0; }, 60000);
    ASSERT_EQ(first.answers, 1);
    std::printf("no keychain: the window thread's longest stall %lld ms while the job failed\n",
                static_cast<long long>(stall));
    EXPECT_LT(stall, 100);
    EXPECT_TRUE(first.publisher.Status().connected);
    const QString status = DialogStatus(first);
    EXPECT_TRUE(
        status.startsWith(QStringLiteral("Connected\nThe system's keychain could not be "
                                         "reached")))
        << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("the password is kept until Kestrova ends")));
  }
  EXPECT_FALSE(SettingsFile().contains(QByteArray::fromStdString(kPassword)));

  Run next(*store_);
  next.connection.Start();
  EXPECT_TRUE(DialogStatus(next).startsWith(
      QStringLiteral("Not connected: Waiting for the password of user bench at 127.0.0.1:")));
  const qint64 stall = LongestStallWhile([&] { return next.answers > 0; }, 60000);
  ASSERT_EQ(next.answers, 1);
  EXPECT_LT(stall, 100);
  const QString status = DialogStatus(next);
  EXPECT_TRUE(status.startsWith(
      QStringLiteral("Not connected: A password is needed for user bench at 127.0.0.1:")))
      << status.toStdString();
  EXPECT_TRUE(status.contains(QStringLiteral("Type it above")));
  EXPECT_TRUE(prompter_.messages.empty());
  EXPECT_EQ(broker_->ClientsConnected(), 1);
}

}  // namespace
}  // namespace kestrova::testing
