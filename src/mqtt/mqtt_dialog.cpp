// The MQTT publishing dialog (object name "frmMqtt"): edits the broker host, port and base
// topic, shows whether Kestrova is connected, stores and applies on OK.
#include "mqtt/mqtt_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>
#include <optional>

#include "ui/qt_text.h"

namespace kestrova {

namespace {

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QLineEdit* NamedEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

MqttDialog::MqttDialog(SettingsStore& store, std::string application, Prompter& prompter,
                       ApplyFunction apply, StatusFunction status, QWidget* owner)
    : QDialog(owner),
      store_(store),
      application_(std::move(application)),
      prompter_(prompter),
      apply_(std::move(apply)),
      status_(std::move(status)) {
  setObjectName(QStringLiteral("frmMqtt"));
  setWindowTitle(QStringLiteral("MQTT Publishing"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  BuildControls();
  LoadSettings();
  RefreshStatus();
  statusTimer_.setInterval(kMqttStatusRefreshMs);
  connect(&statusTimer_, &QTimer::timeout, this, &MqttDialog::RefreshStatus);
  statusTimer_.start();
}

void MqttDialog::BuildControls() {
  lblMqttHost = NamedLabel(this, "lblMqttHost", QStringLiteral("Broker &host:"));
  txtMqttHost = NamedEdit(this, "txtMqttHost");
  lblMqttPort = NamedLabel(this, "lblMqttPort", QStringLiteral("&Port:"));
  txtMqttPort = NamedEdit(this, "txtMqttPort");
  lblMqttTopic = NamedLabel(this, "lblMqttTopic", QStringLiteral("&Topic:"));
  txtMqttTopic = NamedEdit(this, "txtMqttTopic");
  lblMqttHost->setBuddy(txtMqttHost);
  lblMqttPort->setBuddy(txtMqttPort);
  lblMqttTopic->setBuddy(txtMqttTopic);
  txtMqttHost->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
  txtMqttPort->setMaxLength(5);
  lblMqttHint = NamedLabel(this, "lblMqttHint",
                           QStringLiteral("Leave the host empty to turn publishing off.\n"
                                          "Kestrova publishes <topic>/status, <topic>/active "
                                          "and <topic>/reading, all retained."));
  lblMqttHint->setTextFormat(Qt::PlainText);
  lblMqttHint->setWordWrap(true);
  lblMqttStatusCaption = NamedLabel(this, "lblMqttStatusCaption", QStringLiteral("Status:"));
  lblMqttStatus = NamedLabel(this, "lblMqttStatus", QString());
  lblMqttStatus->setTextFormat(Qt::PlainText);
  lblMqttStatus->setWordWrap(true);
  cmdOK = NamedButton(this, "cmdOK", QStringLiteral("OK"));
  cmdCancel = NamedButton(this, "cmdCancel", QStringLiteral("Cancel"));
  cmdOK->setDefault(true);

  auto* form = new QFormLayout;
  form->addRow(lblMqttHost, txtMqttHost);
  form->addRow(lblMqttPort, txtMqttPort);
  form->addRow(lblMqttTopic, txtMqttTopic);
  form->addRow(lblMqttHint);
  form->addRow(lblMqttStatusCaption, lblMqttStatus);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(cmdOK, &QPushButton::clicked, this, &MqttDialog::OkClicked);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string MqttDialog::Read(std::string_view key, std::string_view defaultText) const {
  return store_.ReadSetting(application_, kSettingsSection, key, defaultText);
}

void MqttDialog::LoadSettings() {
  txtMqttHost->setText(ToQString(Read(kMqttHostKey, "")));
  txtMqttPort->setText(ToQString(Read(kMqttPortKey, std::to_string(kMqttDefaultPort))));
  txtMqttTopic->setText(
      ToQString(Read(kMqttTopicKey, DefaultMqttTopic(ToStdString(ComputerName())))));
}

QString MqttDialog::StatusText(const MqttStatus& status) {
  if (status.connected) return QStringLiteral("Connected");
  return QStringLiteral("Not connected: ") + ToQString(status.reason);
}

void MqttDialog::RefreshStatus() {
  if (!status_) return;
  const QString text = StatusText(status_());
  if (lblMqttStatus->text() != text) lblMqttStatus->setText(text);
}

void MqttDialog::OkClicked() {
  const std::optional<int> port = ParseMqttPort(ToStdString(txtMqttPort->text()));
  if (!port) {
    prompter_.ShowMessage(QStringLiteral("The port must be a whole number from 1 to 65535."),
                          PromptButtons::Ok, PromptIcon::Exclamation);
    txtMqttPort->setFocus();
    txtMqttPort->selectAll();
    return;
  }
  MqttSettings settings;
  settings.host = ToStdString(txtMqttHost->text().trimmed());
  settings.port = *port;
  settings.topic = NormaliseMqttTopic(ToStdString(txtMqttTopic->text()));
  if (!IsPublishableTopic(settings.topic)) {
    prompter_.ShowMessage(
        QStringLiteral("The topic must not be empty and must not contain + or #."),
        PromptButtons::Ok, PromptIcon::Exclamation);
    txtMqttTopic->setFocus();
    txtMqttTopic->selectAll();
    return;
  }

  bool stored = store_.WriteSetting(application_, kSettingsSection, kMqttHostKey, settings.host);
  stored = store_.WriteSetting(application_, kSettingsSection, kMqttPortKey,
                               std::to_string(settings.port)) &&
           stored;
  stored =
      store_.WriteSetting(application_, kSettingsSection, kMqttTopicKey, settings.topic) && stored;
  if (apply_) apply_(settings);
  QPointer<MqttDialog> self(this);
  if (!stored) {
    // A message box serves events meanwhile; the dialog may be taken down during it.
    prompter_.ShowMessage(QStringLiteral("The MQTT settings could not be stored. They apply "
                                         "until Kestrova ends."),
                          PromptButtons::Ok, PromptIcon::Exclamation);
  }
  if (self != nullptr) accept();
}

QString ComputerName() { return QSysInfo::machineHostName(); }

void ShowMqttDialog(SettingsStore& store, std::string_view application, Prompter& prompter,
                    MqttPublisher& publisher, QWidget* owner) {
  // Guarded: closing the main window during exec() may take the dialog with it.
  QPointer<MqttDialog> dialog = new MqttDialog(
      store, std::string(application), prompter,
      [&publisher](const MqttSettings& settings) { publisher.Configure(settings); },
      [&publisher] { return publisher.Status(); }, owner);
  dialog->exec();
  delete dialog.data();
}

}  // namespace kestrova
