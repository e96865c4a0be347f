// The MQTT publishing dialog through its controls, offscreen: what it shows, what OK stores and
// applies, what Cancel leaves alone, the port and topic checks, and the live status line.
#include "mqtt/mqtt_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "settings/ini_settings_store.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"
#include "support/watched_store.h"

namespace kestrova::testing {
namespace {

// The tests build a dialog over an ini store in a temporary folder, work its controls by simulated
// input or by setting them directly, then look at what came out: the fields, the stored keys, the
// messages collected by the scripted prompter and the settings passed to the apply callback.
// Values to be shown must be in the store before the dialog is built. Connection status runs the
// other way: the dialog asks the fixture for it through a callback, so a test changes the
// fixture's value and lets events run.
const QString kPortMessage = QStringLiteral("The port must be a whole number from 1 to 65535.");
const QString kTopicMessage = QStringLiteral("The topic must not contain + or #.");
const QString kSysTopicMessage =
    QStringLiteral("The topic must not begin with $ (the broker keeps those topics).");

// Keeps polling until the time is up, because a single processEvents call handles what is pending
// and returns, perhaps before a timer is due. The 5 ms limits one pass, not the whole wait.
void ServeEventsFor(int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Owns all that the dialog is wired to: the store, the prompter, and the members that its two
// callbacks use. Everything is fresh for each test, so a key nobody wrote reads as missing and
// applied_ starts empty.
class MqttDialogTest : public ::testing::Test {
 protected:
  // The application object must exist before any widget is made. A failed assertion here makes
  // GoogleTest skip the test body, so no test runs without its folder.
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(root_.isValid());
    store_ = std::make_unique<IniSettingsStore>(root_.path().toStdString());
  }

  // The dialog goes first, while the store, the prompter and the members its callbacks capture
  // still exist.
  void TearDown() override { dialog_.reset(); }

  // Builds and shows a dialog over the given store, or over the fixture's own when none is given.
  // A second call in the same test replaces the first dialog, so references returned earlier must
  // not be used after it.
  MqttDialog& Dialog(SettingsStore* store = nullptr) {
    dialog_ = std::make_unique<MqttDialog>(
        store != nullptr ? *store : *store_, "Kestrova", prompter_,
        [this](const MqttSettings& settings) { applied_.push_back(settings); },
        [this] { return status_; });
    // Shown without exec(), so control comes straight back to the test, which can then click and
    // read result() itself.
    dialog_->show();
    return *dialog_;
  }

  // The fallback text tells a key that was never written from one stored as an empty string. It
  // reads the fixture's store, even when the dialog was given another one.
  std::string Stored(const char* key) const {
    return store_->ReadSetting("Kestrova", "Settings", key, "<missing>");
  }
  // A failed assertion ends only this helper, not the calling test.
  void Store(const char* key, const char* text) {
    ASSERT_TRUE(store_->WriteSetting("Kestrova", "Settings", key, text));
  }

  // Selecting first lets the first key replace the old text: "8883" typed over "1883" gives
  // "8883", not both joined. The final check catches characters the field did not take. Empty text
  // types no key and so removes nothing; tests clear a field with clear() instead.
  static void Type(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
    ASSERT_EQ(edit->text(), text);
  }
  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // The raw bytes of the settings file, for checks that go past single keys. A file that cannot be
  // opened gives an empty array, the same as an empty file.
  QByteArray IniFile() const {
    QFile file(root_.filePath(QStringLiteral("Kestrova/Kestrova.ini")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // Declared before the store, so the folder is removed only after the store is destroyed.
  QTemporaryDir root_;
  std::unique_ptr<IniSettingsStore> store_;
  ScriptedPrompter prompter_;
  // One entry for each call of the apply callback, so its size also shows that OK applied once.
  std::vector<MqttSettings> applied_;
  // Read through the callback at each request, so assigning to it changes what an open dialog
  // learns next.
  MqttStatus status_{false, "Publishing is off (no broker host)."};
  std::unique_ptr<MqttDialog> dialog_;
};

TEST_F(MqttDialogTest, ShowsTheDefaultsOfAnEmptyStoreAndItsControlsByName) {
  MqttDialog& dialog = Dialog();
  EXPECT_EQ(dialog.objectName(), QStringLiteral("frmMqtt"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("MQTT Publishing"));
  // Looked up by object name, apart from the public members used elsewhere, so a renamed control
  // fails here with its name printed.
  for (const char* name : {"txtMqttHost", "txtMqttPort", "txtMqttTopic"}) {
    EXPECT_NE(dialog.findChild<QLineEdit*>(QString::fromLatin1(name)), nullptr) << name;
  }
  for (const char* name : {"lblMqttHost", "lblMqttPort", "lblMqttTopic", "lblMqttHint",
                           "lblMqttStatusCaption", "lblMqttStatus"}) {
    EXPECT_NE(dialog.findChild<QLabel*>(QString::fromLatin1(name)), nullptr) << name;
  }
  for (const char* name : {"cmdOK", "cmdCancel"}) {
    EXPECT_NE(dialog.findChild<QPushButton*>(QString::fromLatin1(name)), nullptr) << name;
  }

  EXPECT_EQ(dialog.txtMqttHost->text(), QString());
  EXPECT_EQ(dialog.txtMqttPort->text(), QStringLiteral("1883"));
  EXPECT_EQ(dialog.txtMqttTopic->text(), QStringLiteral("kestrova/") + ComputerName());
  // With an empty computer name the topic check above would still pass, on a bare "kestrova/".
  EXPECT_FALSE(ComputerName().isEmpty());
  EXPECT_EQ(dialog.lblMqttStatus->text(),
            QStringLiteral("Not connected: Publishing is off (no broker host)."));
}

TEST_F(MqttDialogTest, ShowsTheStoredSettings) {
  Store("MqttHost", "broker.lab");
  Store("MqttPort", "8883");
  Store("MqttTopic", "lab/bench1");
  MqttDialog& dialog = Dialog();
  EXPECT_EQ(dialog.txtMqttHost->text(), QStringLiteral("broker.lab"));
  EXPECT_EQ(dialog.txtMqttPort->text(), QStringLiteral("8883"));
  EXPECT_EQ(dialog.txtMqttTopic->text(), QStringLiteral("lab/bench1"));
}

TEST_F(MqttDialogTest, OkStoresTheThreeSettingsAndAppliesThem) {
  MqttDialog& dialog = Dialog();
  // The spaces around the host and the slash ending the topic are there to be removed: "
  // broker.lab " is stored as "broker.lab", and "lab/bench1/" as "lab/bench1".
  Type(dialog.txtMqttHost, QStringLiteral(" broker.lab "));
  Type(dialog.txtMqttPort, QStringLiteral("8883"));
  Type(dialog.txtMqttTopic, QStringLiteral("lab/bench1/"));
  Click(dialog.cmdOK);

  EXPECT_TRUE(prompter_.messages.empty()) << prompter_.Texts().join(u'|').toStdString();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Stored("MqttHost"), "broker.lab");
  EXPECT_EQ(Stored("MqttPort"), "8883");
  EXPECT_EQ(Stored("MqttTopic"), "lab/bench1");
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0], (MqttSettings{"broker.lab", 8883, "lab/bench1"}));
}

TEST_F(MqttDialogTest, OkWithAnEmptyHostStoresPublishingOff) {
  Store("MqttHost", "broker.lab");
  MqttDialog& dialog = Dialog();
  dialog.txtMqttHost->clear();
  Click(dialog.cmdOK);
  // The key is overwritten with an empty value, not removed, or this would read "<missing>".
  EXPECT_EQ(Stored("MqttHost"), "");
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0].host, "");
}

TEST_F(MqttDialogTest, CancelStoresAndAppliesNothing) {
  MqttDialog& dialog = Dialog();
  Type(dialog.txtMqttHost, QStringLiteral("broker.lab"));
  Type(dialog.txtMqttPort, QStringLiteral("8883"));
  Type(dialog.txtMqttTopic, QStringLiteral("lab/bench1"));
  Click(dialog.cmdCancel);

  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
  // The store began empty, so a write of any value to these keys would show.
  for (const char* key : {"MqttHost", "MqttPort", "MqttTopic"}) {
    EXPECT_EQ(Stored(key), "<missing>") << key;
  }
  EXPECT_TRUE(applied_.empty());
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(MqttDialogTest, AnUnusablePortOrTopicIsExplainedAndTheDialogStaysOpen) {
  // 0 and 65536 lie just outside the accepted range at either end; "18 83" has digits only apart
  // from its inner space. Each row has one fault, so the expected message is unambiguous.
  const struct {
    const char* port;
    const char* topic;
    // Refers to one of the constants above, which outlive the table.
    const QString& message;
  } cases[] = {
      {"", "lab/bench1", kPortMessage},         {"0", "lab/bench1", kPortMessage},
      {"65536", "lab/bench1", kPortMessage},    {"18 83", "lab/bench1", kPortMessage},
      {"1883", "lab/+/x", kTopicMessage},       {"1883", "lab/#", kTopicMessage},
      {"1883", "$SYS/bench", kSysTopicMessage},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(std::string(test.port) + " " + test.topic);
    // The prompter is shared by all rows; clearing it lets the size check below count this row's
    // messages alone.
    prompter_.messages.clear();
    MqttDialog& dialog = Dialog();
    Type(dialog.txtMqttHost, QStringLiteral("broker.lab"));
    // Set directly, not typed: Type() cannot produce the empty port of the first row.
    dialog.txtMqttPort->setText(QString::fromLatin1(test.port));
    dialog.txtMqttTopic->setText(QString::fromLatin1(test.topic));
    Click(dialog.cmdOK);

    ASSERT_EQ(prompter_.messages.size(), 1u);
    EXPECT_EQ(prompter_.messages[0].text, test.message);
    EXPECT_EQ(prompter_.messages[0].buttons, PromptButtons::Ok);
    EXPECT_EQ(prompter_.messages[0].icon, PromptIcon::Exclamation);
    EXPECT_TRUE(dialog.isVisible());
    // The host itself is valid, yet it is not stored either: a refused port or topic holds back
    // the whole save.
    EXPECT_EQ(Stored("MqttHost"), "<missing>");
    EXPECT_TRUE(applied_.empty());
  }
}

TEST_F(MqttDialogTest, AStoreThatCannotBeWrittenIsReportedAndTheSettingsStillApply) {
  WatchedStore unwritable(*store_);
  unwritable.refuseAll = true;
  MqttDialog& dialog = Dialog(&unwritable);
  Type(dialog.txtMqttHost, QStringLiteral("broker.lab"));
  Click(dialog.cmdOK);

  // One message for the whole save, not one for each setting.
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text,
            QStringLiteral("The MQTT settings could not be stored. They apply until Kestrova "
                           "ends."));
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0].host, "broker.lab");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Stored values the fields cannot hold as they are, or the broker could not use: OK without an
// edit leaves every one of them as it was, and the refused ones are shown with the reason.
TEST_F(MqttDialogTest, OkWithoutAnEditLeavesEveryStoredValueAsItWas) {
  const struct {
    const char* name;
    std::string host;
    std::string topic;
    QString refused;  // what the dialog says of them; empty: nothing
  } cases[] = {
      {"long topic", "127.0.0.1", std::string(40000, 't'), {}},
      {"long host", std::string(100000, 'h'), "lab/bench1",
       QStringLiteral("The stored broker host is refused: it is longer than a host name can be "
                      "(253 characters).")},
      {"not UTF-8", "127.0.0.1", "caf\xE9",
       QStringLiteral("The stored topic is refused: it is not UTF-8 text without control "
                      "characters.")},
      {"broker's own", "127.0.0.1", "$SYS/bench",
       QStringLiteral("The stored topic is refused: it must not begin with $ (the broker keeps "
                      "those topics).")},
      {"NUL in host", std::string("127.0.0.1\0.attacker.example", 27), "lab/bench1",
       QStringLiteral("The stored broker host is refused: it must not contain control "
                      "characters.")},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(store_->WriteSetting("Kestrova", "Settings", "MqttHost", test.host));
    ASSERT_TRUE(store_->WriteSetting("Kestrova", "Settings", "MqttTopic", test.topic));
    // Not the default 1883, so a port reset to its default would change the file.
    ASSERT_TRUE(store_->WriteSetting("Kestrova", "Settings", "MqttPort", "1884"));
    // Taken after the writes and before the dialog exists, so the comparison below covers building
    // it as well as OK, and every key in the file.
    const QByteArray before = IniFile();
    applied_.clear();
    MqttDialog& dialog = Dialog();
    EXPECT_EQ(dialog.lblMqttRefused->text(), test.refused);
    // isVisibleTo asks about the label's own state within the dialog: hidden when there is nothing
    // to report.
    EXPECT_EQ(dialog.lblMqttRefused->isVisibleTo(&dialog), !test.refused.isEmpty());
    Click(dialog.cmdOK);
    EXPECT_TRUE(prompter_.messages.empty());
    EXPECT_EQ(IniFile(), before);
    ASSERT_EQ(applied_.size(), 1u);
    // A refused value is still handed on exactly as stored, not blanked or shortened.
    EXPECT_EQ(applied_[0].host, test.host);
    EXPECT_EQ(applied_[0].topic, test.topic);
  }
}

TEST_F(MqttDialogTest, ABlankStoredTopicIsShownAndUsedAsTheDefault) {
  const std::string defaultTopic = "kestrova/" + ComputerName().toStdString();
  for (const char* stored : {"", "  ", "/"}) {
    SCOPED_TRACE(std::string("\"") + stored + "\"");
    Store("MqttTopic", stored);
    applied_.clear();
    MqttDialog& dialog = Dialog();
    EXPECT_EQ(dialog.txtMqttTopic->text().toStdString(), defaultTopic);
    Click(dialog.cmdOK);
    EXPECT_TRUE(prompter_.messages.empty());
    // The default is filled in on reading only; OK does not write it over the blank value.
    EXPECT_EQ(Stored("MqttTopic"), stored);
    ASSERT_EQ(applied_.size(), 1u);
    EXPECT_EQ(applied_[0].topic, defaultTopic);
    // Reading the settings without a dialog must arrive at the same default topic.
    EXPECT_EQ(ReadMqttSettings(*store_, "Kestrova", ComputerName().toStdString()).topic,
              defaultTopic);
  }
  // Cleared by the user: the default too.
  Store("MqttTopic", "lab/bench1");
  applied_.clear();
  MqttDialog& dialog = Dialog();
  dialog.txtMqttTopic->clear();
  Click(dialog.cmdOK);
  EXPECT_TRUE(prompter_.messages.empty());
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0].topic, defaultTopic);
}

TEST_F(MqttDialogTest, UserPasswordTlsAndDiscoveryAreStoredButNeverThePassword) {
  MqttDialog& dialog = Dialog();
  EXPECT_EQ(dialog.txtMqttPassword->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dialog.chkMqttDiscovery->isChecked());
  EXPECT_EQ(dialog.txtMqttDiscoveryPrefix->text(), QStringLiteral("homeassistant"));
  Type(dialog.txtMqttHost, QStringLiteral("broker.lab"));
  Type(dialog.txtMqttUser, QStringLiteral("bench"));
  Type(dialog.txtMqttPassword, QStringLiteral("s3cret-pass"));
  // No port was ever set: TLS takes it to 8883.
  dialog.chkMqttTls->click();
  EXPECT_EQ(dialog.txtMqttPort->text(), QStringLiteral("8883"));
  // The file prompt's answer has to be queued before the click that asks for it.
  prompter_.fileChoices.push_back(QStringLiteral("/etc/lab/ca.crt"));
  Click(dialog.cmdMqttCaFile);
  EXPECT_EQ(dialog.txtMqttCaFile->text(), QStringLiteral("/etc/lab/ca.crt"));
  // Discovery starts checked, so one click turns it off and "0" is stored.
  dialog.chkMqttDiscovery->click();
  Click(dialog.cmdOK);

  EXPECT_TRUE(prompter_.messages.empty()) << prompter_.Texts().join(u'|').toStdString();
  EXPECT_EQ(Stored("MqttUser"), "bench");
  EXPECT_EQ(Stored("MqttTls"), "1");
  // The 8883 came from the TLS box, not from the user, so no port is stored. Reading the settings
  // back works it out again from the stored TLS flag, as the last check shows.
  EXPECT_EQ(Stored("MqttPort"), "<missing>");
  EXPECT_EQ(Stored("MqttCaFile"), "/etc/lab/ca.crt");
  EXPECT_EQ(Stored("MqttDiscovery"), "0");
  // Searches the whole file, so the password would be found under any key.
  EXPECT_FALSE(IniFile().contains("s3cret-pass"));
  ASSERT_EQ(applied_.size(), 1u);
  EXPECT_EQ(applied_[0].password, "s3cret-pass");
  EXPECT_EQ(applied_[0].port, 8883);
  EXPECT_TRUE(applied_[0].tls);
  EXPECT_FALSE(applied_[0].discovery);
  EXPECT_EQ(ReadMqttSettings(*store_, "Kestrova", "x").port, 8883);
}

TEST_F(MqttDialogTest, ACertificateWithoutItsKeyIsExplained) {
  MqttDialog& dialog = Dialog();
  Type(dialog.txtMqttHost, QStringLiteral("broker.lab"));
  dialog.chkMqttTls->setChecked(true);
  // The CA file is given and the key file left empty, so the missing key is what the message is
  // about.
  dialog.txtMqttCaFile->setText(QStringLiteral("/etc/lab/ca.crt"));
  dialog.txtMqttCertFile->setText(QStringLiteral("/etc/lab/bench.crt"));
  Click(dialog.cmdOK);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].text,
            QStringLiteral("A client certificate needs both its certificate file and its key "
                           "file."));
  EXPECT_TRUE(applied_.empty());
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(MqttDialogTest, TheStatusLineFollowsTheConnectionWhileOpen) {
  MqttDialog& dialog = Dialog();
  status_ = {false, "127.0.0.1:1883: Connection refused. Next try in 4 s."};
  // Two refresh intervals, so that at least one refresh falls within the wait.
  ServeEventsFor(2 * kMqttStatusRefreshMs);
  EXPECT_EQ(dialog.lblMqttStatus->text(),
            QStringLiteral("Not connected: 127.0.0.1:1883: Connection refused. Next try in 4 s."));
  // With no text to add, the line is just "Connected", without a colon.
  status_ = {true, ""};
  ServeEventsFor(2 * kMqttStatusRefreshMs);
  EXPECT_EQ(dialog.lblMqttStatus->text(), QStringLiteral("Connected"));
}

}  // namespace
}  // namespace kestrova::testing
