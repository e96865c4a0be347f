// Publishes "Active", "Reading" and the program's presence to an MQTT broker from a network
// thread of its own, so that no call made by the user-interface thread waits for the network.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mqtt/mqtt_discovery.h"
#include "mqtt/mqtt_settings.h"

namespace kestrova {

struct MqttStatus {
  bool connected = false;
  std::string reason;  // why not connected, in words; empty while connected
  std::string note{};  // what else the user should know (where the password is kept)

  bool operator==(const MqttStatus&) const = default;
};

// Readings go out at most this often; a change is never held back longer than this.
inline constexpr int kMqttReadingIntervalMs = 50;

// Under the base topic T, all retained and sent with QoS 1:
//   T/status   "online" once connected; "offline" as the last will, and before a clean leave
//   T/active   "Y" or "N", each time it is given
//   T/reading  the reading's text, each time it changes (rate-limited, the last one always sent)
//   T/limit    the limit's text, each time it is given
// and, with discovery on, the dashboards' configs under the discovery prefix (emptied when
// discovery or publishing is turned off, or the topic or broker changes). Every (re)connection
// sends the current status, configs, active, reading and limit again. Nothing is subscribed to.
// The broker's certificate and host name are always verified when TLS is on. Every member is called
// from one thread (the user-interface thread) and returns without waiting for the network: no name
// lookup, connection or thread join happens on it.
class MqttPublisher final {
 public:
  // The identity of this computer and this program's version.
  MqttPublisher();
  explicit MqttPublisher(MqttIdentity identity);
  // Asks the network thread to say "offline" and leave; does not wait for it. A thread stuck in
  // a name lookup or a connection is left to end by itself (or with the process).
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // An empty host turns publishing off and closes any connection. Other settings replace the
  // connection when they differ from the current ones; the same settings again keep a working
  // connection, and start a new attempt at once when there is none.
  void Configure(const MqttSettings& settings);
  // Publishing off for now with `reason` as the status, while what `upcoming` needs (its
  // password) is awaited; the broker's configs stay when `upcoming` would publish the same.
  void Hold(const MqttSettings& upcoming, std::string reason);
  // The program's leave: what was given goes out, then "offline", then a clean disconnect, on
  // the network thread; returns at once. Nothing is published afterwards.
  void Leave();
  // Published each time it is given ("Active" is written rarely). An empty text is not
  // published, for the same reason as an empty reading.
  void PublishActive(std::string_view active);
  // Published when the text differs from the last one given. An empty text is not published:
  // a retained empty message would erase the broker's copy.
  void PublishReading(std::string_view text);
  // The limit's word ("pass", "low", "high"), retained, whenever it changes; an empty text (no
  // limit set) clears the retained one.
  void PublishLimit(std::string_view text);

  MqttStatus Status() const;
  const MqttSettings& Settings() const { return settings_; }

  class Session;  // one connection's network thread and the state it shares with the caller

 private:
  const MqttIdentity identity_;
  std::shared_ptr<Session> session_;
  MqttSettings settings_;
  std::string active_;
  std::string reading_;
  std::string limit_;
  bool left_ = false;
  std::string offReason_;  // the status while there is no session
};

}  // namespace kestrova
