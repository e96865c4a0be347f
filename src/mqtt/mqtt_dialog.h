// The MQTT publishing dialog (object name "frmMqtt"): edits the broker host, port and base
// topic, shows whether Kestrova is connected, stores and applies on OK.
#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <string_view>

#include "mqtt/mqtt_publisher.h"
#include "mqtt/mqtt_settings.h"
#include "settings/settings_store.h"
#include "ui/prompter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

// How often the open dialog shows the connection's state afresh.
inline constexpr int kMqttStatusRefreshMs = 250;

class MqttDialog final : public QDialog {
  Q_OBJECT
 public:
  using ApplyFunction = std::function<void(const MqttSettings&)>;
  using StatusFunction = std::function<MqttStatus()>;

  // `application` names the program's own store section ("Kestrova"). OK stores the three
  // settings and then hands them to `apply`; `status` is asked while the dialog is open.
  MqttDialog(SettingsStore& store, std::string application, Prompter& prompter, ApplyFunction apply,
             StatusFunction status, QWidget* owner = nullptr);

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
  QLabel* lblMqttHint = nullptr;
  QLabel* lblMqttStatusCaption = nullptr;
  QLabel* lblMqttStatus = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

 private:
  void BuildControls();
  void LoadSettings();
  void OkClicked();
  std::string Read(std::string_view key, std::string_view defaultText) const;

  SettingsStore& store_;
  const std::string application_;
  Prompter& prompter_;
  ApplyFunction apply_;
  StatusFunction status_;
  QTimer statusTimer_;
};

// The computer's name, as the default topic carries it.
QString ComputerName();

// Shows the dialog modally over `owner`, applying to `publisher`; returns when it has closed.
void ShowMqttDialog(SettingsStore& store, std::string_view application, Prompter& prompter,
                    MqttPublisher& publisher, QWidget* owner);

}  // namespace kestrova
