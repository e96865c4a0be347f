// Puts the publisher's settings together: the stored ones and the password, which the system's
// keychain keeps (asynchronously: no call here waits for the keychain).
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_settings.h"
#include "settings/settings_store.h"

namespace QKeychain {
class Job;
}

namespace kestrova {

// The keychain's service for Kestrova's secrets.
inline constexpr std::string_view kKeychainService = "Kestrova";

// The keychain's key of a broker's password: the user, the host and the port.
QString MqttPasswordKey(const MqttSettings& settings);

class MqttConnection final : public QObject {
  Q_OBJECT
 public:
  MqttConnection(SettingsStore& store, std::string application, std::string computerName,
                 MqttPublisher& publisher, QObject* parent = nullptr);

  // Start-up: the stored settings, and with a user its password from the keychain. Until the
  // keychain answers (it may take half a minute when there is none) publishing waits.
  void Start();
  // The dialog's OK: `settings` apply at once. A password in them is the one the user just
  // typed: it is used now and kept in the keychain; none keeps the one known for the same user,
  // host and port, or is asked of the keychain.
  void Apply(MqttSettings settings);
  // The publisher's status with what the user should know about the password.
  MqttStatus Status() const;
  // Whether a password is known for `settings`' user, host and port.
  bool HasPassword(const MqttSettings& settings) const;

 signals:
  // A keychain job has ended (for those who wait for it, never the window).
  void KeychainAnswered();

 private:
  void ReadPassword(const MqttSettings& settings);
  void WritePassword(const MqttSettings& settings);
  void Read(QKeychain::Job* job, const MqttSettings& settings, std::uint64_t generation);

  SettingsStore& store_;
  const std::string application_;
  const std::string computerName_;
  MqttPublisher& publisher_;
  // The password known this run and whose it is (MqttPasswordKey); never logged or shown.
  QString knownKey_;
  std::string knownPassword_;
  std::string note_;
  // Each Apply or Start counts one up: an answer for older settings is not used.
  std::uint64_t generation_ = 0;
};

}  // namespace kestrova
