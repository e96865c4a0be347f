// MqttPublisher against a broker that wants a user name and password, on plain TCP and on TLS
// with certificates the test makes: what gets through, what the status says when it does not
// (in words a user can act on), that nothing goes out unverified; and the discovery configs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "mqtt/mqtt_publisher.h"
#include "mqtt_test_broker.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

const MqttIdentity kIdentity{"BENCH-7", "9.8.7"};

class MqttSecurePublisherTest : public ::testing::Test {
 protected:
  // One broker and one set of certificates serve the whole suite. Retained messages and connection
  // counts therefore carry over from test to test, so tests need topics of their own and must
  // compare counts with a baseline.
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-mqtt-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = new std::filesystem::path(pattern);
    certificates_ = new TestCertificates(*folder_);
    ASSERT_TRUE(certificates_->made);
    // The broker is handed a pointer to the certificates, which must outlive it; the teardown
    // deletes in the reverse order for that reason, and removes the folder's contents while its
    // path still exists.
    broker_ = new TestBroker(*folder_, TestBrokerSecurity{"bench", "s3cret-pass", certificates_});
    ASSERT_TRUE(broker_->Start()) << broker_->LogText();
  }
  static void TearDownTestSuite() {
    delete broker_;
    delete certificates_;
    std::error_code ignored;
    std::filesystem::remove_all(*folder_, ignored);
    delete folder_;
  }

  // The right credentials over plain TCP. Cases that should fail start from this or from Tls() and
  // spoil one setting, so the status can only be about that setting.
  static MqttSettings Secured(const std::string& host, int port, const std::string& topic) {
    MqttSettings settings{host, port, topic};
    settings.user = "bench";
    settings.password = "s3cret-pass";
    return settings;
  }
  // Connects by the name localhost because the host is also what the broker's certificate is
  // checked against; the verification messages below quote it.
  static MqttSettings Tls(int port, const std::string& topic) {
    MqttSettings settings = Secured("localhost", port, topic);
    settings.tls = true;
    settings.caFile = certificates_->ca.string();
    return settings;
  }

  static std::filesystem::path* folder_;
  static TestCertificates* certificates_;
  static TestBroker* broker_;
};

std::filesystem::path* MqttSecurePublisherTest::folder_ = nullptr;
TestCertificates* MqttSecurePublisherTest::certificates_ = nullptr;
TestBroker* MqttSecurePublisherTest::broker_ = nullptr;

// Each way of connecting, and whether the reading reaches a subscriber; when it does not, the
// status's words and that the broker never saw the client's CONNECT (nothing in the clear).
TEST_F(MqttSecurePublisherTest, WhatGetsThroughAndWhatTheStatusSaysOtherwise) {
  const std::string ca = certificates_->ca.string();
  const std::string otherCa = certificates_->otherCa.string();
  struct Case {
    const char* name;
    MqttSettings settings;
    std::string reason;  // empty: publishes
  };
  std::vector<Case> cases;
  // Each case publishes under a topic made from its name, such as secure/wrong-ca, which is why
  // the callers pass an empty one. A reading from one case can then never be taken for that of
  // another.
  const auto add = [&](const char* name, MqttSettings settings, std::string reason) {
    settings.topic = std::string("secure/") + name;
    cases.push_back({name, std::move(settings), std::move(reason)});
  };
  add("password", Secured("127.0.0.1", broker_->PasswordPort(), ""), "");
  MqttSettings wrong = Secured("127.0.0.1", broker_->PasswordPort(), "");
  wrong.password = "guess";
  add("wrong-password", wrong, "The broker refused the user name or password.");
  MqttSettings anonymous = Secured("127.0.0.1", broker_->PasswordPort(), "");
  anonymous.user.clear();
  add("no-user", anonymous, "The broker wants a user name and password (not authorised).");
  add("tls", Tls(broker_->TlsPort(), ""), "");
  // The same certificate must be accepted by address as well as by name, so it has to cover both
  // localhost and 127.0.0.1.
  MqttSettings byAddress = Tls(broker_->TlsPort(), "");
  byAddress.host = "127.0.0.1";
  add("tls-by-address", byAddress, "");
  MqttSettings wrongCa = Tls(broker_->TlsPort(), "");
  wrongCa.caFile = otherCa;
  add("wrong-ca", wrongCa,
      "The broker's certificate could not be verified with the CA file " + otherCa +
          " (not signed by that CA, or not made out to localhost).");
  // With no CA file the system's certificates are used, and a CA made for this test is not among
  // them.
  MqttSettings systemCas = Tls(broker_->TlsPort(), "");
  systemCas.caFile.clear();
  add("system-cas", systemCas,
      "The broker's certificate could not be verified with the system's certificates (not "
      "signed by that CA, or not made out to localhost).");
  // Here TLS itself succeeds and the refusal comes from the broker's answer to CONNECT, so this
  // case is left out of the check that no CONNECT arrived.
  MqttSettings wrongPasswordTls = Tls(broker_->TlsPort(), "");
  wrongPasswordTls.password = "guess";
  add("tls-wrong-password", wrongPasswordTls, "The broker refused the user name or password.");
  MqttSettings withCertificate = Tls(broker_->ClientCertificatePort(), "");
  withCertificate.certFile = certificates_->clientCert.string();
  withCertificate.keyFile = certificates_->clientKey.string();
  add("client-certificate", withCertificate, "");
  add("no-client-certificate", Tls(broker_->ClientCertificatePort(), ""),
      "The broker asks for a client certificate.");
  add("tls-to-plain", Tls(broker_->PasswordPort(), ""),
      "The broker does not speak TLS on port " + std::to_string(broker_->PasswordPort()) + ".");
  MqttSettings missingCa = Tls(broker_->TlsPort(), "");
  missingCa.caFile = (*folder_ / "no-such-ca.crt").string();
  add("missing-ca", missingCa, "The file " + missingCa.caFile + " cannot be read.");
  // Must stay alive until the loop below has run, or the port would refuse connections instead of
  // keeping silent.
  const SilentListener silent(false);
  add("tls-no-answer", Tls(silent.Port(), ""), "No answer from the broker within 5 s.");
  // The .invalid domain is reserved and never resolves. The expected reason has no full stop, as
  // only its beginning is compared.
  add("unknown-host", Secured("no-such-host.invalid", broker_->PasswordPort(), ""),
      "The broker host no-such-host.invalid is unknown");

  // Subscribed before the first case starts, so it would see any reading that reached the broker,
  // including one from a case that should fail.
  TestSubscriber watcher(broker_->Port(), "secure/#");
  ASSERT_TRUE(watcher.WaitSubscribed(5s));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const int clientsBefore = broker_->ClientsConnected();
    MqttPublisher publisher(kIdentity);
    publisher.Configure(test.settings);
    publisher.PublishReading("-20.4");
    const std::string readingTopic = test.settings.topic + "/reading";
    if (test.reason.empty()) {
      EXPECT_TRUE(watcher.WaitForLatest(readingTopic, "-20.4", 10s)) << publisher.Status().reason;
      EXPECT_TRUE(publisher.Status().connected);
      continue;
    }
    // The status puts the endpoint in front, as in "localhost:PORT: The broker asks for a client
    // certificate.", and may add when it tries next, hence the comparison by prefix.
    const std::string expected =
        test.settings.host + ':' + std::to_string(test.settings.port) + ": " + test.reason;
    EXPECT_TRUE(WaitUntil([&] { return publisher.Status().reason.starts_with(expected); }, 10s))
        << publisher.Status().reason;
    std::printf("%-22s %s\n", test.name, publisher.Status().reason.c_str());
    // A reading that wrongly got through might still be on its way, so the test pauses before
    // checking that none has arrived.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(watcher.Latest(readingTopic).has_value());
    // Only for TLS cases that fail before the broker can judge a password: there the connection
    // must end without a CONNECT, which would carry the user name and password.
    if (test.settings.tls && test.reason.find("password") == std::string::npos) {
      EXPECT_EQ(broker_->ClientsConnected(), clientsBefore) << "an MQTT CONNECT got through";
    }
  }
}

// Returns an empty object while the config is absent or has been emptied, so it can be polled. A
// payload that is not valid JSON fails the test instead of looking like a missing one.
QJsonObject ParsedConfig(const TestSubscriber& subscriber, const std::string& topic) {
  const std::optional<std::string> payload = subscriber.Latest(topic);
  if (!payload || payload->empty()) return {};
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(*payload), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << *payload;
  return document.object();
}

TEST_F(MqttSecurePublisherTest, DiscoveryConfigsAreRetainedJsonAndTurningItOffEmptiesThem) {
  // The quotes and the space are deliberate: the topic comes back unchanged from the parsed
  // configs only if it was escaped properly in the JSON.
  const std::string topic = "lab/\"bench\" 1";
  MqttSettings settings = Secured("127.0.0.1", broker_->PasswordPort(), topic);
  auto publisher = std::make_unique<MqttPublisher>(kIdentity);
  publisher->Configure(settings);
  publisher->PublishActive("Y");
  ASSERT_TRUE(WaitUntil([&] { return publisher->Status().connected; }, 5s));

  const std::string id = MqttDiscoveryId(kIdentity, topic);
  const std::string level = "homeassistant/sensor/" + id + "/level/config";
  const std::string measuring = "homeassistant/binary_sensor/" + id + "/measuring/config";
  const std::string limit = "homeassistant/sensor/" + id + "/limit/config";
  // A dashboard that comes later finds them: retained.
  TestSubscriber dashboard(broker_->Port(), "homeassistant/#");
  ASSERT_TRUE(dashboard.WaitSubscribed(5s));
  ASSERT_TRUE(WaitUntil([&] { return dashboard.Messages().size() >= 3; }, 5s));
  for (const ReceivedMessage& message : dashboard.Messages()) EXPECT_TRUE(message.retained);

  // The topics and payloads named in the configs must match what the publisher really sends, such
  // as "Y" and "N" on /active; a dashboard that follows them would otherwise show nothing.
  const QJsonObject sensor = ParsedConfig(dashboard, level);
  EXPECT_EQ(sensor[u"state_topic"].toString().toStdString(), topic + "/reading");
  EXPECT_EQ(sensor[u"unit_of_measurement"].toString(), QStringLiteral("dBm"));
  EXPECT_EQ(sensor[u"device_class"].toString(), QStringLiteral("signal_strength"));
  EXPECT_EQ(sensor[u"state_class"].toString(), QStringLiteral("measurement"));
  EXPECT_EQ(sensor[u"availability_topic"].toString().toStdString(), topic + "/status");
  EXPECT_EQ(sensor[u"payload_available"].toString(), QStringLiteral("online"));
  EXPECT_EQ(sensor[u"payload_not_available"].toString(), QStringLiteral("offline"));
  const QJsonObject device = sensor[u"device"].toObject();
  EXPECT_EQ(device[u"name"].toString(), QStringLiteral("Kestrova BENCH-7"));
  EXPECT_EQ(device[u"sw_version"].toString(), QStringLiteral("9.8.7"));
  EXPECT_EQ(device[u"identifiers"].toArray().at(0).toString().toStdString(), id);

  const QJsonObject binary = ParsedConfig(dashboard, measuring);
  EXPECT_EQ(binary[u"name"].toString(), QStringLiteral("Measuring"));
  EXPECT_EQ(binary[u"state_topic"].toString().toStdString(), topic + "/active");
  EXPECT_EQ(binary[u"payload_on"].toString(), QStringLiteral("Y"));
  EXPECT_EQ(binary[u"payload_off"].toString(), QStringLiteral("N"));
  EXPECT_EQ(ParsedConfig(dashboard, limit)[u"state_topic"].toString().toStdString(),
            topic + "/limit");
  // Stable and distinct ids.
  EXPECT_NE(sensor[u"unique_id"].toString(), binary[u"unique_id"].toString());
  EXPECT_EQ(MqttDiscoveryId(kIdentity, topic), id);
  // The id depends on both the topic and the computer's name, so two topics on one computer, or
  // one topic on two computers, do not overwrite each other's configs.
  EXPECT_NE(MqttDiscoveryId(kIdentity, "lab/other"), id);
  EXPECT_NE(MqttDiscoveryId({"BENCH-8", "9.8.7"}, topic), id);

  // The limit goes out retained too.
  TestSubscriber states(broker_->Port(), topic + "/#");
  ASSERT_TRUE(states.WaitSubscribed(5s));
  publisher->PublishLimit("above");
  EXPECT_TRUE(states.WaitForLatest(topic + "/limit", "above", 5s));

  // Discovery turned off: each config emptied (a retained empty message removes it).
  settings.discovery = false;
  publisher->Configure(settings);
  for (const std::string& config : {level, measuring, limit}) {
    EXPECT_TRUE(dashboard.WaitForLatest(config, "", 5s)) << config;
  }
  // A new subscriber receives only what the broker still stores, which shows that the configs are
  // gone and not merely followed by an empty message. Other tests share this broker and may have
  // left configs of their own, so only topics with this id count.
  TestSubscriber afterwards(broker_->Port(), "homeassistant/#");
  ASSERT_TRUE(afterwards.WaitSubscribed(5s));
  std::this_thread::sleep_for(300ms);
  for (const ReceivedMessage& message : afterwards.Messages()) {
    EXPECT_EQ(message.topic.find(id), std::string::npos) << message.topic;
  }

  // On again, then publishing off: emptied again.
  settings.discovery = true;
  publisher->Configure(settings);
  // Waits for the config to return first; the empty payload left from the step before would
  // otherwise satisfy the next wait for the level at once.
  EXPECT_TRUE(
      WaitUntil([&] { return ParsedConfig(dashboard, level).contains(u"state_topic"); }, 5s));
  // An empty host ends publishing, but the old connection must first be used to empty the configs
  // and to say "offline".
  publisher->Configure({"", 1883, topic});
  for (const std::string& config : {level, measuring, limit}) {
    EXPECT_TRUE(dashboard.WaitForLatest(config, "", 5s)) << config;
  }
  EXPECT_TRUE(states.WaitForLatest(topic + "/status", "offline", 5s));
}

TEST_F(MqttSecurePublisherTest, TheClientIdIsStableAndNamesTheComputer) {
  EXPECT_EQ(MqttClientId(kIdentity, "lab/bench1"), MqttClientId(kIdentity, "lab/bench1"));
  EXPECT_TRUE(MqttClientId(kIdentity, "lab/bench1").starts_with("kestrova-BENCH-7-"));
  // The topic is part of the id because an MQTT broker drops an existing client when another
  // connects with the same id; two publishers on one computer would keep throwing each other out.
  EXPECT_NE(MqttClientId(kIdentity, "lab/bench1"), MqttClientId(kIdentity, "lab/bench2"));
  MqttPublisher publisher(kIdentity);
  publisher.Configure(Secured("127.0.0.1", broker_->PasswordPort(), "lab/bench1"));
  ASSERT_TRUE(WaitUntil([&] { return publisher.Status().connected; }, 5s));
  // The trailing space makes the whole id match, not just the beginning of a longer one.
  EXPECT_NE(broker_->LogText().find("as " + MqttClientId(kIdentity, "lab/bench1") + " "),
            std::string::npos);
  // The keep-alive the broker watches: a lost Kestrova is noticed within 15 to 30 s.
  EXPECT_NE(broker_->LogText().find("k12"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::testing
