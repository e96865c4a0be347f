// Publishes "Active", "Reading" and the program's presence to an MQTT broker from a network
// thread of its own, so that no call made by the user-interface thread waits for the network.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "mqtt/mqtt_settings.h"

namespace kestrova {

struct MqttStatus {
  bool connected = false;
  std::string reason;  // why not connected, in words; empty while connected

  bool operator==(const MqttStatus&) const = default;
};

// Readings go out at most this often; a change is never held back longer than this.
inline constexpr int kMqttReadingIntervalMs = 50;

// Under the base topic T, all retained and sent with QoS 1:
//   T/status   "online" once connected; "offline" as the last will, and before a clean leave
//   T/active   "Y" or "N", each time it is given
//   T/reading  the reading's text, each time it changes (rate-limited, the last one always sent)
// Every (re)connection sends the current status, active and reading again. Nothing is
// subscribed to. Every member is called from one thread (the user-interface thread) and returns
// without waiting for the network: no name lookup, connection or thread join happens on it.
class MqttPublisher final {
 public:
  MqttPublisher();
  // Asks the network thread to say "offline" and leave; does not wait for it. A thread stuck in
  // a name lookup or a connection is left to end by itself (or with the process).
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // An empty host turns publishing off and closes any connection. Other settings replace the
  // connection when they differ from the current ones; the same settings again keep a working
  // connection, and start a new attempt at once when there is none.
  void Configure(const MqttSettings& settings);
  // Published each time it is given ("Active" is written rarely). An empty text is not
  // published, for the same reason as an empty reading.
  void PublishActive(std::string_view active);
  // Published when the text differs from the last one given. An empty text is not published:
  // a retained empty message would erase the broker's copy.
  void PublishReading(std::string_view text);

  MqttStatus Status() const;
  const MqttSettings& Settings() const { return settings_; }

  class Session;  // one connection's network thread and the state it shares with the caller

 private:
  std::shared_ptr<Session> session_;
  MqttSettings settings_;
  std::string active_;
  std::string reading_;
  std::string offReason_;  // the status while there is no session
};

}  // namespace kestrova
