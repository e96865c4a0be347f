// The MQTT publishing dialog (object name "frmMqtt"): edits the broker, the topic, the user
// and password, TLS and discovery, shows whether Kestrova is connected, stores and applies on OK.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_settings.h"
#include "settings/settings_store.h"
#include "ui/prompter.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class MqttConnection;

// How often the open dialog shows the connection's state afresh.
inline constexpr int kMqttStatusRefreshMs = 250;

class MqttDialog final : public QDialog {
  Q_OBJECT
 public:
  // Given the settings that now apply; a password in them is one the user just typed.
  using ApplyFunction = std::function<void(const MqttSettings&)>;
  using StatusFunction = std::function<MqttStatus()>;
  // Whether a password is known for the settings' user, host and port.
  using PasswordKnownFunction = std::function<bool(const MqttSettings&)>;

  // `application` names the program's own store section ("Kestrova"). OK stores the settings
  // the user changed, and no others, and then hands them all to `apply`; `status` is asked
  // while the dialog is open. The password is never stored here.
  MqttDialog(SettingsStore& store, std::string application, Prompter& prompter, ApplyFunction apply,
             StatusFunction status, QWidget* owner = nullptr,
             PasswordKnownFunction passwordKnown = {});

  // The status line as the dialog shows it.
  static QString StatusText(const MqttStatus& status);
  void RefreshStatus();

  // Controls, by their names.
  QLabel* lblMqttHost = nullptr;
  QLineEdit* txtMqttHost = nullptr;
  QLabel* lblMqttPort = nullptr;
  QLineEdit* txtMqttPort = nullptr;
  QLabel* lblMqttTopic = nullptr;
  QLineEdit* txtMqttTopic = nullptr;
  QLabel* lblMqttUser = nullptr;
  QLineEdit* txtMqttUser = nullptr;
  QLabel* lblMqttPassword = nullptr;
  QLineEdit* txtMqttPassword = nullptr;
  QCheckBox* chkMqttTls = nullptr;
  QLabel* lblMqttCaFile = nullptr;
  QLineEdit* txtMqttCaFile = nullptr;
  QPushButton* cmdMqttCaFile = nullptr;
  QLabel* lblMqttCertFile = nullptr;
  QLineEdit* txtMqttCertFile = nullptr;
  QPushButton* cmdMqttCertFile = nullptr;
  QLabel* lblMqttKeyFile = nullptr;
  QLineEdit* txtMqttKeyFile = nullptr;
  QPushButton* cmdMqttKeyFile = nullptr;
  QCheckBox* chkMqttDiscovery = nullptr;
  QLabel* lblMqttDiscoveryPrefix = nullptr;
  QLineEdit* txtMqttDiscoveryPrefix = nullptr;
  QLabel* lblMqttHint = nullptr;
  // What is wrong with the stored settings, if anything; hidden when nothing is.
  QLabel* lblMqttRefused = nullptr;
  QLabel* lblMqttStatusCaption = nullptr;
  QLabel* lblMqttStatus = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

 private:
  void BuildControls();
  void LoadSettings();
  void ShowRefusals();
  void TlsToggled();
  void Browse(QLineEdit* edit);
  void OkClicked();
  // The settings as the fields give them; empty when one is refused (the user has been told).
  std::optional<MqttSettings> Edited();
  bool Refuse(QLineEdit* edit, const QString& message);
  bool Changed(const QLineEdit* edit) const;
  bool StoreChanges(const MqttSettings& settings);
  bool PortIsDefault() const;
  QString DefaultPortText() const;

  SettingsStore& store_;
  const std::string application_;
  Prompter& prompter_;
  ApplyFunction apply_;
  StatusFunction status_;
  PasswordKnownFunction passwordKnown_;
  QTimer statusTimer_;
  // The settings as stored when the dialog opened; a field the user leaves alone keeps its
  // stored value, even one the field could not show as it is.
  MqttSettings stored_;
  std::map<const QLineEdit*, QString> loaded_;
  bool portStored_ = false;
};

// The computer's name, as the default topic carries it.
QString ComputerName();

// Shows the dialog modally over `owner`, applying through `connection`; returns when it has
// closed.
void ShowMqttDialog(SettingsStore& store, std::string_view application, Prompter& prompter,
                    MqttConnection& connection, QWidget* owner);

}  // namespace kestrova
