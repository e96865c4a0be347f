// The MQTT publishing settings: the port and topic rules, and reading the three keys from the
// program's store section with their defaults.
#include "mqtt/mqtt_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {
namespace {

// Checks how stored text becomes MQTT settings, with tables of inputs and the results they must
// give. The port parser and the topic rules are tried alone first; later tests fill a fresh
// in-memory store under the program's name and compare the whole value that ReadMqttSettings
// builds from it. That read falls back to a default where a port or topic is absent or unusable,
// while the two problem functions return a sentence to show, or an empty one when the text can be
// used.
TEST(MqttSettingsTest, PortText) {
  const struct {
    const char* text;
    std::optional<int> port;
  } cases[] = {
      {"1883", 1883}, {" 8883 ", 8883}, {"1", 1},          {"65535", 65535},
      {"", {}},       {"   ", {}},      {"0", {}},         {"65536", {}},
      {"-1", {}},     {"+1883", {}},    {"18 83", {}},     {"1883a", {}},
      {"1e3", {}},    {"1883.0", {}},   {"000001883", {}}, {"99999999999", {}},
  };
  // A refusal is an empty optional, not a default port. Spaces around the number are dropped, but
  // a sign, an inner space, a fraction, an exponent or a value outside 1 to 65535 is refused, and
  // so is "000001883" although its value lies in range.
  for (const auto& test : cases) {
    EXPECT_EQ(ParseMqttPort(test.text), test.port) << '"' << test.text << '"';
  }
}

TEST(MqttSettingsTest, TopicRules) {
  const struct {
    const char* typed;
    const char* used;
    bool publishable;
  } cases[] = {
      {"kestrova/bench1", "kestrova/bench1", true},
      {" lab/bench1/ ", "lab/bench1", true},
      {"lab//", "lab", true},
      {"bench", "bench", true},
      {"lab/+/x", "lab/+/x", false},
      {"lab/#", "lab/#", false},
      {"/", "", false},
      {"", "", false},
      {"/ /", "", false},
      {"lab/ /", "lab", true},
      {"$SYS/broker", "$SYS/broker", false},
  };
  for (const auto& test : cases) {
    // Normalising comes first because trimming can leave nothing to publish on. Spaces and slashes
    // at the end must go in turn until neither is left: "lab/ /" ends as "lab", while "/ /" ends
    // empty and is refused.
    const std::string used = NormaliseMqttTopic(test.typed);
    EXPECT_EQ(used, test.used) << '"' << test.typed << '"';
    EXPECT_EQ(IsPublishableTopic(used), test.publishable) << '"' << test.typed << '"';
  }
  // The explicit length of 3 keeps the zero byte inside the view; built from the bare literal, the
  // view would end after the "a".
  EXPECT_FALSE(IsPublishableTopic(std::string_view("a\0b", 3)));
}

// An in-memory store under exact names; the section must be the program's own.
class MapStore final : public SettingsStore {
 public:
  std::string ReadSetting(std::string_view application, std::string_view section,
                          std::string_view key, std::string_view defaultText) const override {
    // A key stored with empty text is found and returned empty, so the default stands in only for
    // a key that was not written. Falling back from empty or unusable text is left to
    // ReadMqttSettings.
    const auto found = entries_.find(Name(application, section, key));
    return found == entries_.end() ? std::string(defaultText) : found->second;
  }
  bool WriteSetting(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view text) override {
    entries_[Name(application, section, key)] = std::string(text);
    return true;
  }

 private:
  static std::string Name(std::string_view application, std::string_view section,
                          std::string_view key) {
    // The application is part of the entry's name, so "Kestrova/Settings/MqttHost" and
    // "Other/Settings/MqttHost" are separate entries.
    return std::string(application) + '/' + std::string(section) + '/' + std::string(key);
  }
  std::map<std::string, std::string> entries_;
};

TEST(MqttSettingsTest, ReadsTheThreeKeysWithTheirDefaults) {
  const struct {
    const char* host;  // nullptr: not stored
    const char* port;
    const char* topic;
    MqttSettings expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, {"", 1883, "kestrova/BENCH-7"}},
      {"broker.lab", "8883", "lab/bench1", {"broker.lab", 8883, "lab/bench1"}},
      {" 10.0.0.5 ", " 1884 ", "lab/bench1/", {"10.0.0.5", 1884, "lab/bench1"}},
      // Unusable stored text falls back to the default, as start-up does elsewhere.
      {"broker.lab", "port", "", {"broker.lab", 1883, "kestrova/BENCH-7"}},
      {"broker.lab", "70000", "/", {"broker.lab", 1883, "kestrova/BENCH-7"}},
  };
  for (const auto& test : cases) {
    // A new store for each row, so that a key given as nullptr is really absent and not left over
    // from the row before.
    MapStore store;
    if (test.host) store.WriteSetting("Kestrova", "Settings", "MqttHost", test.host);
    if (test.port) store.WriteSetting("Kestrova", "Settings", "MqttPort", test.port);
    if (test.topic) store.WriteSetting("Kestrova", "Settings", "MqttTopic", test.topic);
    // Another program's host must not be picked up: the first row expects an empty host although
    // this entry is present.
    store.WriteSetting("Other", "Settings", "MqttHost", "elsewhere");
    EXPECT_EQ(ReadMqttSettings(store, "Kestrova", "BENCH-7"), test.expected)
        << (test.host ? test.host : "(none)");
  }
}

TEST(MqttSettingsTest, WhatTheBrokerAndTheNameLookupCannotUse) {
  // The topic limit counts the 8 bytes of "/reading": 65527 + 8 = 65535 just fits, 65528 + 8 =
  // 65536 does not. The byte rows are a lead byte with nothing after it, an overlong slash and an
  // encoded surrogate, none of them valid UTF-8.
  const struct {
    std::string text;
    std::string topicProblem;
    std::string hostProblem;
  } cases[] = {
      {"lab/bench1", "", ""},
      {"caf\xc3\xa9/bench", "", ""},
      {"caf\xe9", "is not UTF-8 text without control characters.", "is not UTF-8 text."},
      {"\xc0\xaf", "is not UTF-8 text without control characters.", "is not UTF-8 text."},
      {"\xed\xa0\x80", "is not UTF-8 text without control characters.", "is not UTF-8 text."},
      {"lab/+", "must not contain + or #.", ""},
      {"$SYS/x", "must not begin with $ (the broker keeps those topics).", ""},
      {std::string("a\0b", 3), "is not UTF-8 text without control characters.",
       "must not contain control characters."},
      {"a\tb", "is not UTF-8 text without control characters.",
       "must not contain control characters."},
      {std::string(65527, 'a'), "", "is longer than a host name can be (253 characters)."},
      {std::string(65528, 'a'),
       "is longer than MQTT allows (65535 bytes with \"/reading\" after it).",
       "is longer than a host name can be (253 characters)."},
  };
  for (const auto& test : cases) {
    // Only the first 20 bytes go into a failure message, since two rows are over 65,000 bytes
    // long.
    EXPECT_EQ(MqttTopicProblem(test.text), test.topicProblem) << test.text.substr(0, 20);
    EXPECT_EQ(MqttHostProblem(test.text), test.hostProblem) << test.text.substr(0, 20);
  }
}

TEST(MqttSettingsTest, TlsWithNoPortSetIs8883AndTheRestAreRead) {
  MapStore store;
  store.WriteSetting("Kestrova", "Settings", "MqttTls", "1");
  store.WriteSetting("Kestrova", "Settings", "MqttUser", "bench");
  store.WriteSetting("Kestrova", "Settings", "MqttCaFile", "/etc/lab/ca.crt");
  store.WriteSetting("Kestrova", "Settings", "MqttDiscovery", "0");
  store.WriteSetting("Kestrova", "Settings", "MqttDiscoveryPrefix", " dash/ ");
  // Sets host, port and topic; the other members keep their defaults until assigned below. The
  // port is 8883 because TLS is on and no port is stored.
  MqttSettings expected{"", 8883, "kestrova/BENCH-7"};
  expected.tls = true;
  expected.user = "bench";
  expected.caFile = "/etc/lab/ca.crt";
  expected.discovery = false;
  expected.discoveryPrefix = "dash";
  EXPECT_EQ(ReadMqttSettings(store, "Kestrova", "BENCH-7"), expected);
  // A stored port wins over the TLS default even when it equals the plain default, so the reader
  // must tell "not stored" from "stored as 1883".
  store.WriteSetting("Kestrova", "Settings", "MqttPort", "1883");
  EXPECT_EQ(ReadMqttSettings(store, "Kestrova", "BENCH-7").port, 1883);
}

}  // namespace
}  // namespace kestrova
