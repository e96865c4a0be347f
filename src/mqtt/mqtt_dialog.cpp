// The MQTT publishing dialog (object name "frmMqtt"): edits the broker, the topic, the user
// and password, TLS and discovery, shows whether Kestrova is connected, stores and applies on OK.
#include "mqtt/mqtt_dialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>
#include <optional>

#include "mqtt/mqtt_connection.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

// Long enough for any topic MQTT carries, so that a stored one is shown whole.
constexpr int kLongestField = 1 << 20;

// The object name repeats the member's name, so that a control can be looked up by it. The other
// Named helpers do the same.
QLabel* NamedLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// QLineEdit stops at 32767 characters by default and would cut longer text, hence the raised
// limit.
QLineEdit* NamedEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(kLongestField);
  return edit;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QString PortText(int port) { return QString::number(port); }

}  // namespace

MqttDialog::MqttDialog(SettingsStore& store, std::string application, Prompter& prompter,
                       ApplyFunction apply, StatusFunction status, QWidget* owner,
                       PasswordKnownFunction passwordKnown)
    : QDialog(owner),
      store_(store),
      application_(std::move(application)),
      prompter_(prompter),
      apply_(std::move(apply)),
      status_(std::move(status)),
      passwordKnown_(std::move(passwordKnown)) {
  setObjectName(QStringLiteral("frmMqtt"));
  setWindowTitle(QStringLiteral("MQTT Publishing"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The order matters: LoadSettings fills the fields that BuildControls makes. The first
  // RefreshStatus fills the status line at once instead of one timer interval later.
  BuildControls();
  LoadSettings();
  RefreshStatus();
  statusTimer_.setInterval(kMqttStatusRefreshMs);
  connect(&statusTimer_, &QTimer::timeout, this, &MqttDialog::RefreshStatus);
  statusTimer_.start();
}

// Creates the controls, then lays them out, then connects them. Qt's tab order follows the order
// of creation, so a new control belongs at the place where the user should reach it.
void MqttDialog::BuildControls() {
  lblMqttHost = NamedLabel(this, "lblMqttHost", QStringLiteral("Broker &host:"));
  txtMqttHost = NamedEdit(this, "txtMqttHost");
  lblMqttPort = NamedLabel(this, "lblMqttPort", QStringLiteral("&Port:"));
  txtMqttPort = NamedEdit(this, "txtMqttPort");
  lblMqttTopic = NamedLabel(this, "lblMqttTopic", QStringLiteral("&Topic:"));
  txtMqttTopic = NamedEdit(this, "txtMqttTopic");
  lblMqttUser = NamedLabel(this, "lblMqttUser", QStringLiteral("&User name:"));
  txtMqttUser = NamedEdit(this, "txtMqttUser");
  lblMqttPassword = NamedLabel(this, "lblMqttPassword", QStringLiteral("Pass&word:"));
  txtMqttPassword = NamedEdit(this, "txtMqttPassword");
  // Never shown, never filled in: changing it is typing a new one.
  txtMqttPassword->setEchoMode(QLineEdit::Password);
  chkMqttTls = NamedCheckBox(this, "chkMqttTls", QStringLiteral("&Encrypt with TLS"));
  lblMqttCaFile = NamedLabel(this, "lblMqttCaFile", QStringLiteral("&CA file:"));
  txtMqttCaFile = NamedEdit(this, "txtMqttCaFile");
  cmdMqttCaFile = NamedButton(this, "cmdMqttCaFile", QStringLiteral("Browse..."));
  lblMqttCertFile = NamedLabel(this, "lblMqttCertFile", QStringLiteral("Client c&ertificate:"));
  txtMqttCertFile = NamedEdit(this, "txtMqttCertFile");
  cmdMqttCertFile = NamedButton(this, "cmdMqttCertFile", QStringLiteral("Browse..."));
  lblMqttKeyFile = NamedLabel(this, "lblMqttKeyFile", QStringLiteral("Client &key:"));
  txtMqttKeyFile = NamedEdit(this, "txtMqttKeyFile");
  cmdMqttKeyFile = NamedButton(this, "cmdMqttKeyFile", QStringLiteral("Browse..."));
  chkMqttDiscovery = NamedCheckBox(this, "chkMqttDiscovery",
                                   QStringLiteral("Let &dashboards discover the sensors"));
  lblMqttDiscoveryPrefix =
      NamedLabel(this, "lblMqttDiscoveryPrefix", QStringLiteral("Discovery p&refix:"));
  txtMqttDiscoveryPrefix = NamedEdit(this, "txtMqttDiscoveryPrefix");
  // A buddy receives the focus when the user presses the letter marked with & in the label. The
  // last branch takes whatever label is left, so a label added to this list needs a branch of its
  // own.
  for (QLabel* label : {lblMqttHost, lblMqttPort, lblMqttTopic, lblMqttUser, lblMqttPassword,
                        lblMqttCaFile, lblMqttCertFile, lblMqttKeyFile, lblMqttDiscoveryPrefix}) {
    label->setBuddy(label == lblMqttHost       ? txtMqttHost
                    : label == lblMqttPort     ? txtMqttPort
                    : label == lblMqttTopic    ? txtMqttTopic
                    : label == lblMqttUser     ? txtMqttUser
                    : label == lblMqttPassword ? txtMqttPassword
                    : label == lblMqttCaFile   ? txtMqttCaFile
                    : label == lblMqttCertFile ? txtMqttCertFile
                    : label == lblMqttKeyFile  ? txtMqttKeyFile
                                               : txtMqttDiscoveryPrefix);
  }
  txtMqttHost->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
  // Five digits hold the highest port, 65535. This replaces the much larger limit set by
  // NamedEdit.
  txtMqttPort->setMaxLength(5);
  QString hint = QStringLiteral(
      "Leave the host empty to turn publishing off.\n"
      "Kestrova publishes <topic>/status, <topic>/active and <topic>/reading, all retained. "
      "The password is kept in the system's keychain. With TLS the broker's certificate is "
      "always checked against the CA file");
#ifdef Q_OS_WIN
  // Says the same as the check in Edited, which on Windows refuses TLS without a CA file; the two
  // must stay in step.
  hint += QStringLiteral(" (needed on Windows).");
#else
  hint += QStringLiteral(" (empty: the system's certificates).");
#endif
  lblMqttHint = NamedLabel(this, "lblMqttHint", hint);
  // Plain text, because Qt could otherwise take "<topic>" in the hint for markup and not show it.
  lblMqttHint->setTextFormat(Qt::PlainText);
  lblMqttHint->setWordWrap(true);
  lblMqttRefused = NamedLabel(this, "lblMqttRefused", QString());
  // This text and the status below carry wording that is put together at run time, so they too are
  // shown literally and never read as markup.
  lblMqttRefused->setTextFormat(Qt::PlainText);
  lblMqttRefused->setWordWrap(true);
  lblMqttRefused->hide();
  lblMqttStatusCaption = NamedLabel(this, "lblMqttStatusCaption", QStringLiteral("Status:"));
  lblMqttStatus = NamedLabel(this, "lblMqttStatus", QString());
  lblMqttStatus->setTextFormat(Qt::PlainText);
  lblMqttStatus->setWordWrap(true);
  cmdOK = NamedButton(this, "cmdOK", QStringLiteral("OK"));
  cmdCancel = NamedButton(this, "cmdCancel", QStringLiteral("Cancel"));
  cmdOK->setDefault(true);

  // The stretch of 1 gives the field all the spare width, and the button keeps its natural size.
  const auto withBrowse = [](QLineEdit* edit, QPushButton* browse) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    return row;
  };
  auto* form = new QFormLayout;
  form->addRow(lblMqttHost, txtMqttHost);
  form->addRow(lblMqttPort, txtMqttPort);
  form->addRow(lblMqttTopic, txtMqttTopic);
  form->addRow(lblMqttUser, txtMqttUser);
  form->addRow(lblMqttPassword, txtMqttPassword);
  form->addRow(chkMqttTls);
  form->addRow(lblMqttCaFile, withBrowse(txtMqttCaFile, cmdMqttCaFile));
  form->addRow(lblMqttCertFile, withBrowse(txtMqttCertFile, cmdMqttCertFile));
  form->addRow(lblMqttKeyFile, withBrowse(txtMqttKeyFile, cmdMqttKeyFile));
  form->addRow(chkMqttDiscovery);
  form->addRow(lblMqttDiscoveryPrefix, txtMqttDiscoveryPrefix);
  form->addRow(lblMqttHint);
  form->addRow(lblMqttRefused);
  form->addRow(lblMqttStatusCaption, lblMqttStatus);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdCancel);
  auto* layout = new QVBoxLayout(this);
  // The dialog keeps to the size its layout asks for. It grows by itself when the refusal label
  // appears or the status takes more lines, and the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(form);
  layout->addLayout(buttons);

  // OK does not go straight to accept(): a refused field has to leave the dialog open. Cancel
  // rejects without storing or applying anything.
  connect(cmdOK, &QPushButton::clicked, this, &MqttDialog::OkClicked);
  connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(chkMqttTls, &QCheckBox::toggled, this, &MqttDialog::TlsToggled);
  for (auto [button, edit] :
       {std::pair{cmdMqttCaFile, txtMqttCaFile}, std::pair{cmdMqttCertFile, txtMqttCertFile},
        std::pair{cmdMqttKeyFile, txtMqttKeyFile}}) {
    // The init capture copies the pointer, as C++17 does not let a lambda capture a structured
    // binding by its plain name. The button then works on its own field after the loop has ended.
    connect(button, &QPushButton::clicked, this, [this, edit = edit] { Browse(edit); });
  }
}

// Fills the fields from two readings of the store: stored_, where defaults have been put in, and
// the raw text, which shows what the user really has there. Host, port and topic use the raw text
// where it is usable.
void MqttDialog::LoadSettings() {
  const QString computer = ComputerName();
  stored_ = ReadMqttSettings(store_, application_, ToStdString(computer));
  const auto raw = [this](std::string_view key) {
    return store_.ReadSetting(application_, kSettingsSection, key, "");
  };
  // A stored port that is no number reads as the default, and is shown as it.
  portStored_ = ParseMqttPort(raw(kMqttPortKey)).has_value();
  // Remembers what the field shows, not what it was given, since a line edit can shorten or alter
  // text. Changed compares with this, so a field nobody touched counts as unchanged.
  const auto load = [this](QLineEdit* edit, const QString& text) {
    edit->setText(text);
    loaded_[edit] = edit->text();
  };
  load(txtMqttHost, ToQString(raw(kMqttHostKey)));
  // Ticking the box here already runs TlsToggled. The port field is still empty then and matches
  // no default, so nothing is put into it before the next line does so.
  chkMqttTls->setChecked(stored_.tls);
  load(txtMqttPort, portStored_ ? ToQString(raw(kMqttPortKey)) : PortText(stored_.port));
  // A blank stored topic publishes under the default, and is shown as it.
  const std::string topic = raw(kMqttTopicKey);
  load(txtMqttTopic,
       NormaliseMqttTopic(topic).empty() ? ToQString(stored_.topic) : ToQString(topic));
  // Shows what a topic field left blank will stand for.
  txtMqttTopic->setPlaceholderText(ToQString(DefaultMqttTopic(ToStdString(computer))));
  load(txtMqttUser, ToQString(stored_.user));
  // Loaded as empty, so any text in it later is a password typed in this dialog.
  load(txtMqttPassword, QString());
  // The function is optional, and an empty std::function would throw if called. The placeholder is
  // the only sign that a password is known; it is not part of the field's text, so it is never
  // taken for one.
  if (passwordKnown_ && passwordKnown_(stored_)) {
    txtMqttPassword->setPlaceholderText(QStringLiteral("(kept; type a new one to change it)"));
  }
  load(txtMqttCaFile, ToQString(stored_.caFile));
  load(txtMqttCertFile, ToQString(stored_.certFile));
  load(txtMqttKeyFile, ToQString(stored_.keyFile));
  chkMqttDiscovery->setChecked(stored_.discovery);
  load(txtMqttDiscoveryPrefix, ToQString(stored_.discoveryPrefix));
  ShowRefusals();
}

// Speaks of the stored settings, not of what is being typed, and so runs once, after loading. The
// problem texts are the end of a sentence, and an empty one means that the value is accepted.
void MqttDialog::ShowRefusals() {
  QStringList refused;
  if (const std::string problem = MqttHostProblem(stored_.host); !problem.empty()) {
    refused << ToQString("The stored broker host is refused: it " + problem);
  }
  if (const std::string problem = MqttTopicProblem(stored_.topic); !problem.empty()) {
    refused << ToQString("The stored topic is refused: it " + problem);
  }
  lblMqttRefused->setText(refused.join(u'\n'));
  lblMqttRefused->setVisible(!refused.isEmpty());
}

bool MqttDialog::PortIsDefault() const {
  // Never set: the field shows the default of the TLS choice, which follows it.
  return !portStored_ && txtMqttPort->text() == DefaultPortText();
}

QString MqttDialog::DefaultPortText() const {
  return PortText(chkMqttTls->isChecked() ? kMqttDefaultTlsPort : kMqttDefaultPort);
}

// The box already has its new state here, so the choice is reversed to find the port that belonged
// to the old one. Ticking TLS makes `other` kMqttDefaultPort; if the field still shows that, it
// changes to kMqttDefaultTlsPort. A port of the user's own is left as it is.
void MqttDialog::TlsToggled() {
  // The port follows TLS while it is the other default and was never set.
  const QString other = PortText(chkMqttTls->isChecked() ? kMqttDefaultPort : kMqttDefaultTlsPort);
  if (!portStored_ && txtMqttPort->text() == other) txtMqttPort->setText(DefaultPortText());
}

void MqttDialog::Browse(QLineEdit* edit) {
  // Opens the chooser in the folder of the file named so far; a relative name counts from the
  // working directory.
  const QString folder = QFileInfo(edit->text()).absolutePath();
  const QString filter = edit == txtMqttKeyFile
                             ? QStringLiteral("Key files (*.key;*.pem)|*.key;*.pem|All files|*")
                             : QStringLiteral("Certificates (*.crt;*.pem)|*.crt;*.pem|All files|*");
  // The chooser may serve events while it is open, and the dialog can be destroyed during that.
  // The test of self therefore comes first, before the field, which would be gone as well.
  QPointer<MqttDialog> self(this);
  const std::optional<QString> chosen = prompter_.ChooseFileToOpen(folder, filter);
  if (self == nullptr || !chosen || chosen->isEmpty()) return;
  edit->setText(*chosen);
}

// A note goes on a second line whether connected or not, so trouble with the keychain shows even
// while publishing works. A lost connection gives "Not connected: " and the reason.
QString MqttDialog::StatusText(const MqttStatus& status) {
  QString text = status.connected ? QStringLiteral("Connected")
                                  : QStringLiteral("Not connected: ") + ToQString(status.reason);
  if (!status.note.empty()) text += u'\n' + ToQString(status.note);
  return text;
}

void MqttDialog::RefreshStatus() {
  if (!status_) return;
  const QString text = StatusText(status_());
  // The timer comes by four times a second; a text that is the same is not set again, and the
  // layout is left alone.
  if (lblMqttStatus->text() != text) lblMqttStatus->setText(text);
}

// Compares the text exactly, so typing something and restoring it counts as no change. A field
// that was never loaded counts as changed, which stores its value rather than losing it.
bool MqttDialog::Changed(const QLineEdit* edit) const {
  const auto found = loaded_.find(edit);
  return found == loaded_.end() || found->second != edit->text();
}

// The message comes first, so that the focus is on the field once the box has closed. Its text is
// selected, and typing replaces it.
bool MqttDialog::Refuse(QLineEdit* edit, const QString& message) {
  prompter_.ShowMessage(message, PromptButtons::Ok, PromptIcon::Exclamation);
  edit->setFocus();
  edit->selectAll();
  return false;
}

// Starts from the stored settings and replaces only what the user changed. The checks stop at the
// first refusal, so the user sees one message at a time, and nothing has been stored or applied by
// then.
std::optional<MqttSettings> MqttDialog::Edited() {
  MqttSettings settings = stored_;
  const auto text = [](const QLineEdit* edit) { return ToStdString(edit->text()); };
  settings.tls = chkMqttTls->isChecked();
  settings.discovery = chkMqttDiscovery->isChecked();
  // Only a changed host is checked: a stored one that is refused does not keep the user from
  // saving other changes. The topic and the discovery prefix are treated likewise.
  if (Changed(txtMqttHost)) {
    settings.host = ToStdString(txtMqttHost->text().trimmed());
    if (const std::string problem = MqttHostProblem(settings.host); !problem.empty()) {
      Refuse(txtMqttHost, ToQString("The broker host " + problem));
      return std::nullopt;
    }
  }
  // A port that was never set is taken from the TLS choice. Any other text has to parse, changed
  // or not.
  if (PortIsDefault()) {
    settings.port = settings.tls ? kMqttDefaultTlsPort : kMqttDefaultPort;
  } else {
    const std::optional<int> port = ParseMqttPort(text(txtMqttPort));
    if (!port) {
      Refuse(txtMqttPort, QStringLiteral("The port must be a whole number from 1 to 65535."));
      return std::nullopt;
    }
    settings.port = *port;
  }
  if (Changed(txtMqttTopic)) {
    settings.topic = NormaliseMqttTopic(text(txtMqttTopic));
    // Blank: the default, as the store's reading has it.
    if (settings.topic.empty()) {
      settings.topic = NormaliseMqttTopic(DefaultMqttTopic(ToStdString(ComputerName())));
    }
    if (const std::string problem = MqttTopicProblem(settings.topic); !problem.empty()) {
      Refuse(txtMqttTopic, ToQString("The topic " + problem));
      return std::nullopt;
    }
  }
  // Trimmed, so a name of spaces alone counts as no user, and the next line then drops the
  // password too.
  if (Changed(txtMqttUser)) settings.user = ToStdString(txtMqttUser->text().trimmed());
  // Not trimmed, as spaces may belong to a password. Left empty with a user, it tells
  // MqttConnection::Apply to use the known password or ask the keychain.
  settings.password = settings.user.empty() ? std::string() : text(txtMqttPassword);
  for (auto [edit, value] :
       {std::pair{txtMqttCaFile, &settings.caFile}, std::pair{txtMqttCertFile, &settings.certFile},
        std::pair{txtMqttKeyFile, &settings.keyFile}}) {
    if (Changed(edit)) *value = ToStdString(edit->text().trimmed());
  }
  // The two tests differ when exactly one file is given. With a certificate but no key it is false
  // != true, and the key field gets the focus. Without TLS a half-filled pair is let through.
  if (settings.tls && settings.certFile.empty() != settings.keyFile.empty()) {
    Refuse(settings.certFile.empty() ? txtMqttCertFile : txtMqttKeyFile,
           QStringLiteral("A client certificate needs both its certificate file and its key "
                          "file."));
    return std::nullopt;
  }
#ifdef Q_OS_WIN
  // OpenSSL does not read the Windows certificate store.
  if (settings.tls && settings.caFile.empty()) {
    Refuse(txtMqttCaFile, QStringLiteral("On Windows, TLS needs the CA file that signed the "
                                         "broker's certificate."));
    return std::nullopt;
  }
#endif
  if (Changed(txtMqttDiscoveryPrefix)) {
    settings.discoveryPrefix = NormaliseMqttTopic(text(txtMqttDiscoveryPrefix));
    // Blank means the default here as well, but a fixed text and not one made from the computer's
    // name.
    if (settings.discoveryPrefix.empty()) {
      settings.discoveryPrefix = std::string(setting::kMqttDiscoveryPrefix.defaultText);
    }
    if (const std::string problem = MqttTopicProblem(settings.discoveryPrefix); !problem.empty()) {
      Refuse(txtMqttDiscoveryPrefix, ToQString("The discovery prefix " + problem));
      return std::nullopt;
    }
  }
  return settings;
}

// Writes only what differs from the store, so a value the user left alone stays there exactly as
// it was. The password has no line here; the keychain keeps it.
bool MqttDialog::StoreChanges(const MqttSettings& settings) {
  const auto text = [](const QLineEdit* edit) { return ToStdString(edit->text()); };
  bool stored = true;
  const auto write = [&](std::string_view key, std::string_view value) {
    // The write stands before the &&, so that it still happens after an earlier one has failed.
    // One failure keeps the result false: true, false, true gives false.
    stored = store_.WriteSetting(application_, kSettingsSection, key, value) && stored;
  };
  if (Changed(txtMqttHost)) write(kMqttHostKey, settings.host);
  // A port that was never set is written only when it is not the default of the TLS choice.
  // Otherwise it stays out of the store and goes on following TLS the next time.
  if (portStored_ ? Changed(txtMqttPort) : !PortIsDefault()) {
    write(kMqttPortKey, std::to_string(settings.port));
  }
  // A blank topic is stored blank: the default, whatever the computer is called then.
  if (Changed(txtMqttTopic)) write(kMqttTopicKey, NormaliseMqttTopic(text(txtMqttTopic)));
  if (Changed(txtMqttUser)) write(setting::kMqttUser.name, settings.user);
  // The check boxes have no entry in loaded_, so they are compared with the stored settings
  // instead.
  if (settings.tls != stored_.tls) write(setting::kMqttTls.name, settings.tls ? "1" : "0");
  if (Changed(txtMqttCaFile)) write(setting::kMqttCaFile.name, settings.caFile);
  if (Changed(txtMqttCertFile)) write(setting::kMqttCertFile.name, settings.certFile);
  if (Changed(txtMqttKeyFile)) write(setting::kMqttKeyFile.name, settings.keyFile);
  if (settings.discovery != stored_.discovery) {
    write(setting::kMqttDiscovery.name, settings.discovery ? "1" : "0");
  }
  if (Changed(txtMqttDiscoveryPrefix)) {
    write(setting::kMqttDiscoveryPrefix.name, settings.discoveryPrefix);
  }
  return stored;
}

// Checks, stores, applies and only then closes. A refusal ends it at the first step with the
// dialog still open.
void MqttDialog::OkClicked() {
  const std::optional<MqttSettings> settings = Edited();
  if (!settings) return;
  const bool stored = StoreChanges(*settings);
  // Applied even when storing failed, which is what the message below tells the user. The whole
  // set is handed over, the unchanged values included.
  if (apply_) apply_(*settings);
  // Taken before the message box, so that it is cleared if the dialog goes away meanwhile;
  // accept() is then not called on a dead object.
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
                    MqttConnection& connection, QWidget* owner) {
  // Guarded: closing the main window during exec() may take the dialog with it.
  QPointer<MqttDialog> dialog = new MqttDialog(
      store, std::string(application), prompter,
      [&connection](const MqttSettings& settings) { connection.Apply(settings); },
      [&connection] { return connection.Status(); }, owner,
      [&connection](const MqttSettings& settings) { return connection.HasPassword(settings); });
  // Blocks until the dialog closes, so the connection captured by reference must last that long.
  // The result is not needed, as OkClicked has already applied the settings.
  dialog->exec();
  // If the owner took the dialog with it, the guarded pointer is null and the delete does nothing.
  delete dialog.data();
}

}  // namespace kestrova
