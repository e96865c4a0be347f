// MqttPublisher against a real broker started by the test: what is published and retained, the
// rate of readings, reconnection after the broker restarts, the last will of a killed program,
// and the cost of every call to the caller when the broker is down, refuses or never answers.
#include "mqtt/mqtt_publisher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mqtt_test_broker.h"

namespace kestrova::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Upper limit for things a healthy local broker does quickly. Tests that expect a slower event,
// such as a reconnection or the discovery of a silent broker, pass their own longer limit instead.
constexpr milliseconds kSoon{5000};
// A call that takes this long has waited for the network; the figures printed are the point.
constexpr milliseconds kBlockingCall{100};

// The floating-point duration keeps fractions, so a call of 1,500 ns prints as 1.5 and one below a
// microsecond does not print as 0.
double Microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// Runs `call` and returns how long it took.
Clock::duration Timed(const std::function<void()>& call) {
  const Clock::time_point start = Clock::now();
  call();
  return Clock::now() - start;
}

// The reading texts of a sweeping level, as the loop would store them.
std::string LevelText(int step) {
  // Step 123 gives "-12.3" and step 999 gives "-99.9", but step 1000 wraps round to "-0.0". Texts
  // are therefore unique only within 1,000 consecutive steps, which the burst test relies on when
  // it maps a text back to its change.
  return "-" + std::to_string(step / 10 % 100) + "." + std::to_string(step % 10);
}

TEST(MqttPublisherSettingsTest, SettingsThatCannotWorkTurnPublishingOffAndSayWhy) {
  // The reasons are compared word for word, so a change of wording in the publisher must be made
  // here too. " / " is reported as "" because blanks and the trailing slash are stripped first.
  // The 65528-byte topic is one too long: "/reading" adds 8 bytes, giving 65536. The host with a
  // NUL inside is built with an explicit length of 27, since a plain C string would end at the NUL
  // and look like a valid address.
  const struct {
    MqttSettings settings;
    const char* reason;
  } cases[] = {
      {{"", 1883, "lab/bench1"}, "Publishing is off (no broker host)."},
      {{"127.0.0.1", 0, "lab/bench1"}, "Publishing is off: port 0 is outside 1 to 65535."},
      {{"127.0.0.1", 65536, "lab/bench1"}, "Publishing is off: port 65536 is outside 1 to 65535."},
      {{"127.0.0.1", 1883, "lab/+/x"}, "Publishing is off: \"lab/+/x\" cannot be published to."},
      {{"127.0.0.1", 1883, "lab/#"}, "Publishing is off: \"lab/#\" cannot be published to."},
      {{"127.0.0.1", 1883, " / "}, "Publishing is off: \"\" cannot be published to."},
      {{"127.0.0.1", 1883, "lab/\xff"},
       "Publishing is off: the topic is not UTF-8 text without control characters."},
      {{"127.0.0.1", 1883, "caf\xe9"},
       "Publishing is off: the topic is not UTF-8 text without control characters."},
      {{"127.0.0.1", 1883, "$SYS/bench"},
       "Publishing is off: the topic must not begin with $ (the broker keeps those topics)."},
      {{"127.0.0.1", 1883, std::string(65528, 'a')},
       "Publishing is off: the topic is longer than MQTT allows (65535 bytes with \"/reading\" "
       "after it)."},
      {{std::string("127.0.0.1\0.attacker.example", 27), 1883, "lab/bench1"},
       "Publishing is off: the broker host must not contain control characters."},
      {{"127.0.0.1\n", 1883, "lab/bench1"},
       "Publishing is off: the broker host must not contain control characters."},
      {{std::string(254, 'h'), 1883, "lab/bench1"},
       "Publishing is off: the broker host is longer than a host name can be (253 characters)."},
  };
  for (const auto& test : cases) {
    // A fresh publisher for each row, so that a reason left by the row before cannot satisfy the
    // check.
    MqttPublisher publisher;
    publisher.Configure(test.settings);
    // The topic is cut to 40 characters in the failure message because one row's topic is over
    // 65,000 bytes long.
    EXPECT_EQ(publisher.Status(), (MqttStatus{false, test.reason}))
        << test.settings.topic.substr(0, 40);
  }
  // The longest topic MQTT carries with "/reading" after it is still taken.
  MqttPublisher longest;
  // 65527 + 8 bytes is exactly 65535. No broker is needed on port 1: a status that speaks of
  // connecting already shows that the settings were accepted.
  longest.Configure({"127.0.0.1", 1, std::string(65527, 'a')});
  EXPECT_EQ(longest.Status().reason, "Connecting to 127.0.0.1:1...");
}

class MqttPublisherTest : public ::testing::Test {
 protected:
  // Each test gets its own folder and broker, so retained messages and connection counts start
  // afresh. mkdtemp overwrites the XXXXXX in place, hence the writable buffer. If an assertion
  // fails here, GoogleTest skips the test body but still runs TearDown, which copes with a broker
  // that was never made.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-mqtt-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    broker_ = std::make_unique<TestBroker>(folder_);
    ASSERT_TRUE(broker_->Start()) << broker_->LogText();
  }

  void TearDown() override {
    // The broker goes before the folder it was given to work in. The error_code overload keeps a
    // failed removal from throwing out of the teardown.
    broker_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Settings beyond host, port and topic keep their defaults. The port is read at the time of the
  // call; tests that restart the broker count on it staying the same, because a different port
  // would make these different settings.
  MqttSettings Live(const std::string& topic) const {
    return {"127.0.0.1", broker_->Port(), topic};
  }

  static bool WaitConnected(const MqttPublisher& publisher) {
    return WaitUntil([&] { return publisher.Status().connected; }, kSoon);
  }

  std::filesystem::path folder_;
  std::unique_ptr<TestBroker> broker_;
};

TEST_F(MqttPublisherTest, AnEmptyHostAttemptsNoConnection) {
  // The baseline is taken before any publisher exists, so connections the broker has already
  // counted do not matter, only new ones.
  const int probes = broker_->TcpConnections();
  // Two ways of being off: one publisher is never configured, the other is configured with an
  // empty host and then given values. Both must report the same status.
  MqttPublisher never;
  MqttPublisher off;
  off.Configure({"", broker_->Port(), "bench/off"});
  off.PublishActive("Y");
  off.PublishReading("-10.0");
  // Connecting happens apart from the calls, so an unwanted attempt would show up only after a
  // while; the pause gives it time to reach the broker's count.
  std::this_thread::sleep_for(milliseconds(1500));

  EXPECT_EQ(broker_->TcpConnections(), probes) << broker_->LogText();
  for (const MqttPublisher* publisher : {&never, &off}) {
    EXPECT_EQ(publisher->Status(), (MqttStatus{false, "Publishing is off (no broker host)."}));
  }
}

TEST_F(MqttPublisherTest, ActiveAndReadingAreRetainedForASubscriberThatComesLater) {
  TestSubscriber early(broker_->Port(), "bench/later/#");
  ASSERT_TRUE(early.WaitSubscribed(kSoon));
  MqttPublisher publisher;
  publisher.Configure(Live("bench/later"));
  // Configure does not wait for the connection, so these values are normally given before there is
  // one. They arrive only if the publisher keeps them and sends them once it is connected.
  publisher.PublishActive("N");
  publisher.PublishReading("-42.0");
  ASSERT_TRUE(WaitConnected(publisher)) << publisher.Status().reason;
  EXPECT_EQ(publisher.Status(), (MqttStatus{true, ""}));
  // Once the early subscriber has them, the broker holds them.
  ASSERT_TRUE(early.WaitForLatest("bench/later/status", "online", kSoon));
  ASSERT_TRUE(early.WaitForLatest("bench/later/active", "N", kSoon));
  ASSERT_TRUE(early.WaitForLatest("bench/later/reading", "-42.0", kSoon));

  TestSubscriber late(broker_->Port(), "bench/later/#");
  ASSERT_TRUE(late.WaitSubscribed(kSoon));
  ASSERT_TRUE(WaitUntil([&] { return late.Messages().size() >= 3; }, kSoon));
  for (const auto& [topic, payload] :
       std::vector<std::pair<std::string, std::string>>{{"bench/later/status", "online"},
                                                        {"bench/later/active", "N"},
                                                        {"bench/later/reading", "-42.0"}}) {
    // Exactly one message per topic is expected, because a broker stores only the last retained
    // message. The retained flag has to be checked on the late subscriber: a broker sets it when
    // it delivers a stored message to a new subscription, not when it passes on a live one.
    const std::vector<ReceivedMessage> got = late.MessagesOn(topic);
    ASSERT_EQ(got.size(), 1u) << topic;
    EXPECT_EQ(got[0].payload, payload) << topic;
    EXPECT_TRUE(got[0].retained) << topic;
  }
}

TEST_F(MqttPublisherTest, ABurstOfChangesIsCoalescedAndTheLastChangeIsSent) {
  const std::string topic = "bench/burst/reading";
  // Subscribes to the reading topic alone, so that the status message does not count towards the
  // rate.
  TestSubscriber subscriber(broker_->Port(), topic);
  ASSERT_TRUE(subscriber.WaitSubscribed(kSoon));
  MqttPublisher publisher;
  publisher.Configure(Live("bench/burst"));
  ASSERT_TRUE(WaitConnected(publisher)) << publisher.Status().reason;

  // 1,000 different texts, one a millisecond.
  constexpr int kChanges = 1000;
  std::vector<Clock::time_point> givenAt(kChanges);
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kChanges; ++i) {
    // Stamped before the call, so the waits worked out below include the time spent in
    // PublishReading.
    givenAt[i] = Clock::now();
    publisher.PublishReading(LevelText(i));
    // Sleeping until a time counted from the start, not for a fixed millisecond, keeps late
    // wake-ups from adding up: change 499 is followed by a wait until start + 500 ms, however late
    // the earlier ones were.
    std::this_thread::sleep_until(start + milliseconds(i + 1));
  }
  const Clock::time_point end = Clock::now();
  ASSERT_TRUE(subscriber.WaitForLatest(topic, LevelText(kChanges - 1), kSoon));
  std::this_thread::sleep_for(milliseconds(200));  // nothing more may follow the last one

  const std::vector<ReceivedMessage> got = subscriber.MessagesOn(topic);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back().payload, LevelText(kChanges - 1));
  // The measured span is used because a loaded machine may take longer than a second over the
  // burst. At 20 readings a second, a burst of 1.0 s allows 22 messages and one of 1.5 s allows
  // 32.
  const double burstSeconds = std::chrono::duration<double>(end - start).count();
  // The burst's span, plus one reading at each end.
  EXPECT_LE(static_cast<double>(got.size()), 20.0 * burstSeconds + 2.0) << got.size();

  // Figures: the most readings in any one second, the gaps between them, and how long each
  // change waited for the message that carried it (broker and subscriber included).
  std::size_t mostInASecond = 0;
  // A sliding window: `last` stops at the first message a second or more after `first`, and never
  // moves back, so the scan is linear. With messages every 50 ms, the window from 0 ms holds those
  // at 0 to 950 ms, which is 20.
  for (std::size_t first = 0, last = 0; first < got.size(); ++first) {
    while (last < got.size() && got[last].at < got[first].at + seconds(1)) ++last;
    mostInASecond = std::max(mostInASecond, last - first);
  }
  double shortestGapMs = 1e9;
  double longestWaitMs = 0.0;
  int previousIndex = -1;
  for (std::size_t k = 0; k < got.size(); ++k) {
    if (k > 0) {
      shortestGapMs =
          std::min(shortestGapMs,
                   std::chrono::duration<double, std::milli>(got[k].at - got[k - 1].at).count());
    }
    // Finds the change this message carried, looking only past the previous one. A repeated,
    // unknown or out-of-order text therefore runs the index up to kChanges and fails the
    // assertion.
    int index = previousIndex + 1;
    while (index < kChanges && LevelText(index) != got[k].payload) ++index;
    ASSERT_LT(index, kChanges) << "an unknown or repeated text: " << got[k].payload;
    // The wait is counted from the oldest change the message stands for, not from the one whose
    // text it carries. If the previous message was change 49 and this one is "-9.9" (change 99),
    // changes 50 to 98 were merged into it and the wait starts at change 50.
    const Clock::duration waited = got[k].at - givenAt[previousIndex + 1];
    longestWaitMs =
        std::max(longestWaitMs, std::chrono::duration<double, std::milli>(waited).count());
    previousIndex = index;
  }
  std::printf(
      "burst: %d changes in %.3f s -> %zu messages, at most %zu in any 1 s; shortest gap "
      "%.1f ms; longest wait of a change for its message %.1f ms\n",
      kChanges, burstSeconds, got.size(), mostInASecond, shortestGapMs, longestWaitMs);
}

TEST_F(MqttPublisherTest, PublishingResumesWithTheCurrentStateAfterTheBrokerRestarts) {
  TestSubscriber subscriber(broker_->Port(), "bench/restart/#");
  ASSERT_TRUE(subscriber.WaitSubscribed(kSoon));
  MqttPublisher publisher;
  publisher.Configure(Live("bench/restart"));
  publisher.PublishActive("Y");

  // The measurement loop's part: a changing reading every 5 ms, each call timed.
  int pass = 0;
  // Runs through the whole test, so the printed figure covers calls made while connected, during
  // the outage and while reconnecting.
  Clock::duration longestCall{};
  std::string reading;
  // `done` is asked before each publish, so a condition with a side effect, such as sweep,
  // supplies the reading for the call that follows. It is asked once more on the way out, so a
  // condition that comes true at the very end still counts.
  const auto loopFor = [&](milliseconds duration, const std::function<bool()>& done) {
    const Clock::time_point end = Clock::now() + duration;
    while (Clock::now() < end && !done()) {
      longestCall = std::max(longestCall, Timed([&] { publisher.PublishReading(reading); }));
      std::this_thread::sleep_for(milliseconds(5));
    }
    return done();
  };
  // Returns false so that it can serve as a condition that never ends the loop, and so that
  // `sweep() || ...` goes on to evaluate the right-hand side.
  const auto sweep = [&] {
    reading = LevelText(++pass);
    return false;
  };
  ASSERT_TRUE(loopFor(kSoon, [&] { return sweep() || publisher.Status().connected; }));
  ASSERT_TRUE(subscriber.WaitForLatest("bench/restart/active", "Y", kSoon));

  broker_->Kill();
  loopFor(milliseconds(1500), sweep);
  // Copied while the broker is still down, because the reason is printed after the restart, when
  // Status() says something else.
  const MqttStatus down = publisher.Status();
  EXPECT_FALSE(down.connected);
  EXPECT_FALSE(down.reason.empty());

  reading = "-33.3";  // the state to come back with
  // Clearing comes before the restart: the "online" and "Y" received before the kill would
  // otherwise pass for new ones, and clearing later could drop messages that had already come
  // back. The reading stays at -33.3 because sweep is no longer called.
  subscriber.Clear();
  ASSERT_TRUE(broker_->Start());
  const Clock::time_point restarted = Clock::now();
  // The loop allows 20 s although the limit checked below is 10 s, so a slow recovery is still
  // measured and printed instead of being cut off.
  const bool resumed = loopFor(seconds(20), [&] {
    return subscriber.Latest("bench/restart/status") == "online" &&
           subscriber.Latest("bench/restart/active") == "Y" &&
           subscriber.Latest("bench/restart/reading") == "-33.3";
  });
  const double resumeSeconds = std::chrono::duration<double>(Clock::now() - restarted).count();
  std::printf(
      "broker restart: publishing resumed %.2f s after the broker came back (down "
      "1.5 s; status meanwhile \"%s\"); longest PublishReading call %.1f us\n",
      resumeSeconds, down.reason.c_str(), Microseconds(longestCall));
  EXPECT_TRUE(resumed);
  EXPECT_LT(resumeSeconds, 10.0);
  EXPECT_TRUE(publisher.Status().connected);
}

TEST_F(MqttPublisherTest, ABrokerThatFallsSilentIsNoticedAndReconnected) {
  MqttPublisher publisher;
  publisher.Configure(Live("bench/silent"));
  ASSERT_TRUE(WaitConnected(publisher)) << publisher.Status().reason;

  // Unlike after Kill, no refusal or closed connection tells the publisher that something is
  // wrong; only the missing answers do. Readings keep being handed over meanwhile, to show that
  // outgoing traffic is not mistaken for a sign of life.
  broker_->Pause();
  const Clock::time_point paused = Clock::now();
  int pass = 0;
  const bool noticed = WaitUntil(
      [&] {
        publisher.PublishReading(LevelText(++pass));
        return publisher.Status().reason.find("The broker stopped answering.") != std::string::npos;
      },
      seconds(40));
  std::printf("a silent broker is noticed after %.1f s: \"%s\"\n",
              std::chrono::duration<double>(Clock::now() - paused).count(),
              publisher.Status().reason.c_str());
  // Resumed before the result is checked, so the broker can answer again and the reconnection is
  // tested even if the silence went unnoticed.
  broker_->Resume();
  EXPECT_TRUE(noticed);
  EXPECT_TRUE(WaitUntil([&] { return publisher.Status().connected; }, seconds(10)))
      << publisher.Status().reason;
}

TEST_F(MqttPublisherTest, StatusBecomesOfflineWhenThePublishingProgramIsKilled) {
  TestSubscriber subscriber(broker_->Port(), "bench/killed/#");
  ASSERT_TRUE(subscriber.WaitSubscribed(kSoon));
  // A separate process is needed because the publisher must die without running its destructor.
  // The helper prints CONNECTED only once its Status() says connected, so the kill cannot come
  // before the broker knows the last will.
  ChildProcess program(
      {KESTROVA_MQTT_HELPER, "127.0.0.1", std::to_string(broker_->Port()), "bench/killed"});
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForLine("CONNECTED", kSoon * 2));
  ASSERT_TRUE(subscriber.WaitForLatest("bench/killed/status", "online", kSoon));
  ASSERT_TRUE(subscriber.WaitForLatest("bench/killed/active", "Y", kSoon));

  // SIGKILL cannot be caught, so no MQTT DISCONNECT is sent, and it is the broker that publishes
  // the will. The late subscriber then shows that "offline" has replaced the retained "online".
  program.Kill(SIGKILL);
  EXPECT_TRUE(subscriber.WaitForLatest("bench/killed/status", "offline", kSoon));
  TestSubscriber late(broker_->Port(), "bench/killed/status");
  ASSERT_TRUE(late.WaitSubscribed(kSoon));
  EXPECT_TRUE(late.WaitForLatest("bench/killed/status", "offline", kSoon));
}

TEST_F(MqttPublisherTest, ReconfiguringSaysOfflineOnTheTopicItLeaves) {
  TestSubscriber subscriber(broker_->Port(), "bench/#");
  ASSERT_TRUE(subscriber.WaitSubscribed(kSoon));
  MqttPublisher publisher;
  publisher.Configure(Live("bench/a"));
  publisher.PublishActive("Y");
  ASSERT_TRUE(subscriber.WaitForLatest("bench/a/status", "online", kSoon));
  ASSERT_TRUE(subscriber.WaitForLatest("bench/a/active", "Y", kSoon));

  // The same settings again keep the connection; a trailing '/' is the same topic.
  publisher.Configure(Live("bench/a/"));
  // Time for an unwanted reconnection to show up. The count expected is 1 although the subscriber
  // is connected as well, so it covers publishers only.
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_EQ(broker_->ClientsConnected(), 1) << broker_->LogText();

  // PublishActive is not called again: the "Y" given under bench/a must be carried over and sent
  // on the new topic.
  publisher.Configure(Live("bench/b"));
  EXPECT_TRUE(subscriber.WaitForLatest("bench/a/status", "offline", kSoon));
  EXPECT_TRUE(subscriber.WaitForLatest("bench/b/status", "online", kSoon));
  EXPECT_TRUE(subscriber.WaitForLatest("bench/b/active", "Y", kSoon));

  publisher.Configure({"", broker_->Port(), "bench/b"});
  EXPECT_TRUE(subscriber.WaitForLatest("bench/b/status", "offline", kSoon));
  EXPECT_EQ(publisher.Status(), (MqttStatus{false, "Publishing is off (no broker host)."}));
  // The count is a running total, not the number connected now: one connection for bench/a, one
  // for bench/b, and none for turning publishing off.
  EXPECT_EQ(broker_->ClientsConnected(), 2);
}

TEST_F(MqttPublisherTest, TheSameSettingsGivenAgainTryAtOnceWhenNotConnected) {
  broker_->Kill();
  MqttPublisher publisher;
  publisher.Configure(Live("bench/again"));
  // The third refusal: the next try is 4 s away.
  ASSERT_TRUE(WaitUntil([&] { return publisher.Status().reason.ends_with("Next try in 4 s."); },
                        seconds(10)))
      << publisher.Status().reason;
  ASSERT_TRUE(broker_->Start());
  // Giving the same settings while connected changes nothing, but here it must cut the wait short.
  // The 2 s limit below is less than the 4 s left until the scheduled try, so waiting for that try
  // would not pass.
  publisher.Configure(Live("bench/again"));
  EXPECT_TRUE(WaitUntil([&] { return publisher.Status().connected; }, seconds(2)))
      << publisher.Status().reason;
}

TEST_F(MqttPublisherTest, ABrokerThatTakesTheConnectionButNeverAnswersIsGivenUpOn) {
  const SilentListener silent(false);
  MqttPublisher publisher;
  publisher.Configure({"127.0.0.1", silent.Port(), "bench/silent"});
  const std::string endpoint = "127.0.0.1:" + std::to_string(silent.Port());
  // This is the first failed attempt, so the pause announced is 1 s. The 10 s limit leaves room
  // for the 5 s the publisher waits for an answer.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return publisher.Status().reason ==
               endpoint + ": No answer from the broker within 5 s. Next try in 1 s.";
      },
      seconds(10)))
      << publisher.Status().reason;
}

// Every call, timed, with brokers that work, refuse, drop the connection attempt, or take the
// connection and never answer. The bound only catches a call that waited for the network.
TEST_F(MqttPublisherTest, NoCallWaitsForTheNetwork) {
  const SilentListener dropping(true);
  const SilentListener silent(false);
  const int refusing = FreeLoopbackPort();
  struct Case {
    const char* name;
    MqttSettings settings;
    // Empty means that the case is expected to be connected. Otherwise it is only the beginning of
    // the reason, since the rest may vary, as with the seconds in "Next try in".
    std::string statusStart;  // what Status() says after a second of publishing
  };
  const std::string live = "127.0.0.1:" + std::to_string(broker_->Port());
  const std::vector<Case> cases = {
      {"live broker", Live("bench/cost"), ""},
      {"refused",
       {"127.0.0.1", refusing, "bench/cost"},
       "127.0.0.1:" + std::to_string(refusing) + ": Connection refused. Next try in"},
      {"drops SYNs",
       {"127.0.0.1", dropping.Port(), "bench/cost"},
       "Connecting to 127.0.0.1:" + std::to_string(dropping.Port()) + "..."},
      {"never answers",
       {"127.0.0.1", silent.Port(), "bench/cost"},
       "Connecting to 127.0.0.1:" + std::to_string(silent.Port()) + "..."},
      {"off (no host)", {"", broker_->Port(), "bench/cost"}, "Publishing is off"},
  };

  std::printf("%-14s %10s %10s %10s %10s %10s %10s   status after 1 s\n", "broker", "Configure",
              "Active", "Reading", "Reading", "Status", "destroy");
  std::printf("%-14s %10s %10s %10s %10s %10s %10s\n", "", "us", "max us", "median us", "max us",
              "max us", "us");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Held by pointer so that destruction can be timed on its own with reset().
    auto publisher = std::make_unique<MqttPublisher>();
    std::vector<Clock::duration> active;
    std::vector<Clock::duration> readings;
    std::vector<Clock::duration> statuses;
    MqttStatus status;
    const Clock::duration configure = Timed([&] { publisher->Configure(test.settings); });
    active.push_back(Timed([&] { publisher->PublishActive("Y"); }));
    // 200 passes of 5 ms take about a second. That is well under the 5 s after which an unanswered
    // connection is given up, so the dropping and silent cases must still say "Connecting to".
    for (int pass = 0; pass < 200; ++pass) {
      readings.push_back(Timed([&] { publisher->PublishReading(LevelText(pass)); }));
      statuses.push_back(Timed([&] { status = publisher->Status(); }));
      std::this_thread::sleep_for(milliseconds(5));
    }
    active.push_back(Timed([&] { publisher->PublishActive("N"); }));
    const Clock::duration destroy = Timed([&] { publisher.reset(); });

    std::vector<Clock::duration> sorted = readings;
    std::sort(sorted.begin(), sorted.end());
    const auto longest = [](const std::vector<Clock::duration>& calls) {
      return *std::max_element(calls.begin(), calls.end());
    };
    std::printf("%-14s %10.1f %10.1f %10.1f %10.1f %10.1f %10.1f   %s\n", test.name,
                Microseconds(configure), Microseconds(longest(active)),
                Microseconds(sorted[sorted.size() / 2]), Microseconds(longest(readings)),
                Microseconds(longest(statuses)), Microseconds(destroy),
                status.connected ? "connected" : status.reason.c_str());

    for (const Clock::duration call :
         {configure, longest(active), longest(readings), longest(statuses), destroy}) {
      EXPECT_LT(call, kBlockingCall);
    }
    EXPECT_EQ(status.connected, test.statusStart.empty()) << status.reason;
    // rfind with position 0 tests for a prefix. An empty prefix matches any text, so for the live
    // broker the line above is the real check.
    EXPECT_EQ(status.reason.rfind(test.statusStart, 0), 0u) << status.reason;
  }
}

}  // namespace
}  // namespace kestrova::testing
