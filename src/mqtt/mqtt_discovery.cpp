// The dashboards' discovery configs for one Kestrova (retained JSON under the discovery
// prefix), its stable ids, and the client id it connects with.
#include "mqtt/mqtt_discovery.h"

#include <array>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <unistd.h>
#endif

namespace kestrova {

namespace {

// FNV-1a: small, and the same on every platform and every run, which the ids need.
std::uint64_t StableHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) {
    // A plain char is signed on some platforms and would spread its sign into the upper bits. The
    // cast keeps the hash of non-ASCII text the same everywhere.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Fills from the right, so short values get leading zeros and digits beyond the width are dropped:
// 0x1234abcd5 with 8 digits gives "234abcd5".
std::string Hex(std::uint64_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int k = digits - 1; k >= 0; --k, value >>= 4) {
    text[static_cast<std::size_t>(k)] = "0123456789abcdef"[value & 0xF];
  }
  return text;
}

// Letters, digits, '_' and '-', as the config topics' path levels and the ids must be.
std::string IdSafe(std::string_view text) {
  // Works byte by byte: "My PC.lan" becomes "My_PC_lan", and a two-byte UTF-8 letter becomes two
  // underscores. Different names can thus end up alike; the hash in MqttDiscoveryId tells them
  // apart.
  std::string safe;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
    safe += plain ? c : '_';
  }
  return safe;
}

std::string Field(std::string_view name, std::string_view value) {
  return JsonString(name) + ':' + JsonString(value);
}

}  // namespace

std::string LocalComputerName() {
  std::array<char, 256> name{};
  // One byte is held back, so the name stays zero-terminated even if the system cuts it. On
  // Windows gethostname fails until Winsock has been started, and the result is then "unknown".
  if (gethostname(name.data(), static_cast<int>(name.size() - 1)) != 0 || name[0] == '\0') {
    return "unknown";
  }
  return name.data();
}

// The same computer and topic give the same id at every start, while another topic gives another
// id. That matters because a broker drops an older connection when a second one arrives under its
// id.
std::string MqttClientId(const MqttIdentity& identity, std::string_view topic) {
  return "kestrova-" + identity.computerName + '-' + Hex(StableHash(topic), 8);
}

std::string MqttDiscoveryId(const MqttIdentity& identity, std::string_view topic) {
  std::string both = identity.computerName;
  // The line break keeps the two parts from running together: without it, "ab" with "c" would hash
  // like "a" with "bc".
  both += '\n';
  both += topic;
  return "kestrova_" + IdSafe(identity.computerName) + '_' + Hex(StableHash(both), 16);
}

std::vector<MqttMessage> MqttDiscoveryConfigs(const MqttSettings& settings,
                                              const MqttIdentity& identity) {
  const std::string id = MqttDiscoveryId(identity, settings.topic);
  // The three configs carry the same device block, which lets a dashboard group them as one
  // device.
  const std::string device = "\"device\":{\"identifiers\":[" + JsonString(id) + "]," +
                             Field("name", "Kestrova " + identity.computerName) + ',' +
                             Field("model", "Kestrova") + ',' +
                             Field("sw_version", identity.version) + '}';
  const std::string availability = Field("availability_topic", settings.topic + "/status") +
                                   ",\"payload_available\":\"online\"," +
                                   "\"payload_not_available\":\"offline\"";
  // Puts one config on <prefix>/<component>/<id>/<object>/config. `fields` is inserted as it
  // stands, so it must already be JSON members, with no comma at either end.
  const auto config = [&](std::string_view component, std::string_view object,
                          std::string_view name, const std::string& fields) {
    const std::string objectId = id + '_' + std::string(object);
    return MqttMessage{settings.discoveryPrefix + '/' + std::string(component) + '/' + id + '/' +
                           std::string(object) + "/config",
                       '{' + Field("name", name) + ',' + Field("unique_id", objectId) + ',' +
                           Field("object_id", objectId) + ',' + fields + ',' + availability + ',' +
                           device + '}'};
  };
  // The state topics and payloads have to match what is really published, or the dashboards show
  // no value.
  return {
      config("sensor", "level", "Level",
             Field("state_topic", settings.topic + "/reading") + ',' +
                 Field("unit_of_measurement", "dBm") + ',' +
                 Field("device_class", "signal_strength") + ',' +
                 Field("state_class", "measurement")),
      config("binary_sensor", "measuring", "Measuring",
             Field("state_topic", settings.topic + "/active") +
                 ",\"payload_on\":\"Y\",\"payload_off\":\"N\""),
      config("sensor", "limit", "Limit", Field("state_topic", settings.topic + "/limit")),
  };
}

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const std::optional<std::uint32_t> point = NextCodePoint(text, at);
    if (!point) {
      // Bytes that form no code point become U+FFFD, written here in UTF-8, so the JSON stays
      // valid. The index is moved by hand so that the loop goes on.
      json += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    if (*point == '"' || *point == '\\') {
      json += '\\';
      json += static_cast<char>(*point);
    } else if (*point < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(*point));
      json += escaped;
    } else {
      // The code point's own bytes are copied, from where it began to where NextCodePoint stopped,
      // so non-ASCII text stays plain UTF-8.
      json.append(text.substr(start, at - start));
    }
  }
  return json + '"';
}

}  // namespace kestrova
