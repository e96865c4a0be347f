// The MQTT publishing settings (broker, topic, user, TLS files, discovery) in the program's own
// store section, with their defaults and the checks the dialog and the publisher share.
#include "mqtt/mqtt_settings.h"

#include <cstdint>

namespace kestrova {

namespace {

// Turns stored or typed text into MQTT settings and judges whether a topic or host can be used.
// ReadMqttSettings trims, parses and normalises what the store gives and puts a default where
// nothing usable is left, but runs none of the problem checks. MqttTopicProblem and
// MqttHostProblem are called separately and return the end of a sentence, empty when there is no
// objection. Both rely on IsCleanUtf8, which walks the text with NextCodePoint. No state is kept
// between calls.
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// `at` must be below text.size(), since the lead byte is read unchecked. The bytes C3 A9 give 0x03
// from the lead, then (0x03 << 6) | 0x29 = 0xE9, and `at` moves on by 2.
std::optional<std::uint32_t> NextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  int length = 0;
  std::uint32_t point = 0;
  std::uint32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut off by the end of the text is refused here, before the loop would read past it.
  if (text.size() - at < static_cast<std::size_t>(length)) return std::nullopt;
  for (int k = 1; k < length; ++k) {
    const unsigned char next = byte(at + k);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    point = (point << 6) | (next & 0x3F);
  }
  // `least` catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 that a two-byte form
  // must reach.
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return point;
}

namespace {

// Works on code points, not bytes: 0x85 as a continuation byte is fine, but the character U+0085
// is a control.
bool IsControl(std::uint32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

// Only "1", with or without blanks around it, means on; "true" or "01" reads as off.
bool ReadFlag(const SettingsStore& store, std::string_view application, const SettingKey& key) {
  return TrimBlanks(store.ReadSetting(application, kSettingsSection, key.name, key.defaultText)) ==
         "1";
}

std::string ReadText(const SettingsStore& store, std::string_view application,
                     const SettingKey& key) {
  return store.ReadSetting(application, kSettingsSection, key.name, key.defaultText);
}

}  // namespace

std::string DefaultMqttTopic(std::string_view computerName) {
  return std::string(kMqttTopicPrefix) + std::string(computerName);
}

std::optional<int> ParseMqttPort(std::string_view text) {
  text = TrimBlanks(text);
  // At most five digits keep the sum at 99999 or below, so the int cannot overflow.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

bool IsPublishableTopic(std::string_view topic) {
  // The explicit length 3 brings the NUL into the set; a view made from the bare literal would end
  // before it.
  return !topic.empty() && topic.front() != '$' &&
         topic.find_first_of(std::string_view("+#\0", 3)) == std::string::npos;
}

// "lab/ /" loses its last slash in the first pass, the blank and the other slash in the second,
// and the third changes nothing and ends the loop. A topic of slashes and blanks alone comes out
// empty; leading slashes stay.
std::string NormaliseMqttTopic(std::string_view topic) {
  // Until nothing changes: "lab/ /" is "lab" too, and a topic read back normalises the same.
  for (std::size_t before = topic.size() + 1; topic.size() != before;) {
    before = topic.size();
    topic = TrimBlanks(topic);
    while (!topic.empty() && topic.back() == '/') topic.remove_suffix(1);
  }
  return std::string(topic);
}

bool IsCleanUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<std::uint32_t> point = NextCodePoint(text, at);
    if (!point || IsControl(*point)) return false;
  }
  return true;
}

std::string MqttTopicProblem(std::string_view topic) {
  if (topic.empty()) return "is empty.";
  if (topic.find_first_of("+#") != std::string_view::npos) return "must not contain + or #.";
  if (topic.front() == '$') return "must not begin with $ (the broker keeps those topics).";
  if (!IsCleanUtf8(topic)) return "is not UTF-8 text without control characters.";
  // Leaves room for the longest subtopic: a base may have 65535 - 8 = 65527 bytes.
  if (topic.size() > kMqttLongestTopic - kMqttLongestSubtopic) {
    return "is longer than MQTT allows (" + std::to_string(kMqttLongestTopic) +
           " bytes with \"/reading\" after it).";
  }
  return {};
}

std::string MqttHostProblem(std::string_view host) {
  for (const char c : host) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "must not contain control characters.";
  }
  if (!IsCleanUtf8(host)) return "is not UTF-8 text.";
  if (host.size() > kMqttLongestHost) {
    return "is longer than a host name can be (" + std::to_string(kMqttLongestHost) +
           " characters).";
  }
  return {};
}

MqttSettings ReadMqttSettings(const SettingsStore& store, std::string_view application,
                              std::string_view computerName) {
  MqttSettings settings;
  settings.host = std::string(TrimBlanks(ReadText(store, application, setting::kMqttHost)));
  settings.tls = ReadFlag(store, application, setting::kMqttTls);
  const int defaultPort = settings.tls ? kMqttDefaultTlsPort : kMqttDefaultPort;
  // Read with an empty default instead of the key's own, so that a missing port fails to parse and
  // takes the one that fits the TLS flag, which must therefore be read first.
  settings.port = ParseMqttPort(store.ReadSetting(application, kSettingsSection, kMqttPortKey, ""))
                      .value_or(defaultPort);
  const std::string defaultTopic = DefaultMqttTopic(computerName);
  settings.topic = NormaliseMqttTopic(
      store.ReadSetting(application, kSettingsSection, kMqttTopicKey, defaultTopic));
  // A stored "/" normalises to nothing and ends up here. The default is normalised too: an empty
  // computer name gives "kestrova/", used as "kestrova".
  if (settings.topic.empty()) settings.topic = NormaliseMqttTopic(defaultTopic);
  settings.user = ReadText(store, application, setting::kMqttUser);
  settings.caFile = ReadText(store, application, setting::kMqttCaFile);
  settings.certFile = ReadText(store, application, setting::kMqttCertFile);
  settings.keyFile = ReadText(store, application, setting::kMqttKeyFile);
  settings.discovery = ReadFlag(store, application, setting::kMqttDiscovery);
  settings.discoveryPrefix =
      NormaliseMqttTopic(ReadText(store, application, setting::kMqttDiscoveryPrefix));
  if (settings.discoveryPrefix.empty()) {
    settings.discoveryPrefix = std::string(setting::kMqttDiscoveryPrefix.defaultText);
  }
  return settings;
}

}  // namespace kestrova
