// Puts the publisher's settings together: the stored ones and the password, which the system's
// keychain keeps (asynchronously: no call here waits for the keychain).
#include "mqtt/mqtt_connection.h"

#include <qt6keychain/keychain.h>

#include "ui/qt_text.h"

namespace kestrova {

namespace {

// Names whose password a message is about, for example "user ann at broker:8883". The password
// itself stays out, since these texts reach the status line.
std::string Who(const MqttSettings& settings) {
  return "user " + settings.user + " at " + settings.host + ':' + std::to_string(settings.port);
}

// Sets what a read and a write job have in common. With auto-delete the job frees itself after it
// has finished, so nobody keeps a pointer to it.
QKeychain::Job* Prepared(QKeychain::Job* job, const QString& key) {
  job->setAutoDelete(true);
  // Never a file of Kestrova's own in place of the keychain: the password is not stored in clear.
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

}  // namespace

// User ann at broker, port 8883, gives "mqtt:ann@broker:8883". knownKey_ holds the same text, so
// one comparison tells whether the known password fits. With another format, passwords kept
// earlier would no longer be found.
QString MqttPasswordKey(const MqttSettings& settings) {
  const std::string key =
      "mqtt:" + settings.user + '@' + settings.host + ':' + std::to_string(settings.port);
#ifdef _WIN32
  // The Credential Manager names a credential by its key alone (the keychain's service is not
  // part of it there): the program's name in front keeps it Kestrova's and apart from others.
  return ToQString("Kestrova " + key);
#else
  return ToQString(key);
#endif
}

// Configures nothing yet: that waits for Start or Apply. The store and the publisher are held by
// reference and must outlive this object.
MqttConnection::MqttConnection(SettingsStore& store, std::string application,
                               std::string computerName, MqttPublisher& publisher, QObject* parent)
    : QObject(parent),
      store_(store),
      application_(std::move(application)),
      computerName_(std::move(computerName)),
      publisher_(publisher) {}

void MqttConnection::Start() { Apply(ReadMqttSettings(store_, application_, computerName_)); }

void MqttConnection::Apply(MqttSettings settings) {
  // Counted before any branch, so that a keychain answer still on its way is dropped even if these
  // settings need none: a read begun at 3 finds 4 here and is ignored.
  ++generation_;
  // Without a user or a host there is no password to look for. The known one stays remembered, so
  // going back to its user does not ask the keychain again.
  if (settings.user.empty() || settings.host.empty()) {
    settings.password.clear();
    note_.clear();
    publisher_.Configure(settings);
    return;
  }
  const QString key = MqttPasswordKey(settings);
  if (!settings.password.empty()) {
    // Remembered before the write begins, because the write's answer is compared with knownKey_.
    // Publishing does not wait for that answer.
    knownKey_ = key;
    knownPassword_ = settings.password;
    publisher_.Configure(settings);
    WritePassword(settings);
    return;
  }
  // knownKey_ starts empty and a real key never is, so this cannot match before a password has
  // been typed or read.
  if (key == knownKey_) {
    settings.password = knownPassword_;
    publisher_.Configure(settings);
    return;
  }
  ReadPassword(settings);
}

void MqttConnection::ReadPassword(const MqttSettings& settings) {
  note_.clear();
  // Held before the job starts, so that the answer's own Configure or Hold comes later and
  // replaces this text.
  publisher_.Hold(
      settings, "Waiting for the password of " + Who(settings) + " from the system's keychain...");
  auto* job = new QKeychain::ReadPasswordJob(ToQString(kKeychainService), this);
  Prepared(job, MqttPasswordKey(settings));
  // The lambda copies the settings and the generation as they are now; by the time the answer
  // comes, the member may have moved on.
  connect(job, &QKeychain::Job::finished, this,
          [this, settings, generation = generation_](QKeychain::Job* done) {
            Read(done, settings, generation);
          });
  job->start();
}

void MqttConnection::Read(QKeychain::Job* job, const MqttSettings& settings,
                          std::uint64_t generation) {
  if (generation == generation_) {
    MqttSettings complete = settings;
    if (job->error() == QKeychain::NoError) {
      complete.password = ToStdString(static_cast<QKeychain::ReadPasswordJob*>(job)->textData());
      // Remembered so that a later Apply for the same user, host and port needs no keychain. The
      // two failures below remember nothing, so the next Apply asks again.
      knownKey_ = MqttPasswordKey(settings);
      knownPassword_ = complete.password;
      publisher_.Configure(complete);
    } else if (job->error() == QKeychain::EntryNotFound) {
      publisher_.Hold(settings, "A password is needed for " + Who(settings) +
                                    ": none is kept in the system's keychain. Type it above.");
    } else {
      publisher_.Hold(settings, "A password is needed for " + Who(settings) +
                                    ": the system's keychain could not be read (" +
                                    ToStdString(job->errorString()) +
                                    "). Type it above; it is then kept until Kestrova ends.");
    }
  }
  // Sent for outdated answers too: a waiter learns that the job has ended, not that its result was
  // used.
  emit KeychainAnswered();
}

void MqttConnection::WritePassword(const MqttSettings& settings) {
  note_ = "Keeping the password in the system's keychain...";
  auto* job = new QKeychain::WritePasswordJob(ToQString(kKeychainService), this);
  Prepared(job, MqttPasswordKey(settings));
  job->setTextData(ToQString(settings.password));
  // Only the key is captured, so the waiting lambda holds no further copy of the password.
  const QString key = MqttPasswordKey(settings);
  connect(job, &QKeychain::Job::finished, this, [this, key](QKeychain::Job* done) {
    // If a password for another user, host or port has become the known one meanwhile, the note
    // must not speak of this older one.
    if (key == knownKey_) {
      note_ = done->error() == QKeychain::NoError
                  ? "The password is kept in the system's keychain."
                  : "The system's keychain could not be reached (" +
                        ToStdString(done->errorString()) +
                        "): the password is kept until Kestrova ends, and asked for again at "
                        "the next start.";
    }
    emit KeychainAnswered();
  });
  job->start();
}

MqttStatus MqttConnection::Status() const {
  MqttStatus status = publisher_.Status();
  status.note = note_;
  return status;
}

// Compares keys only, without asking the keychain: while a read is still under way for these
// settings, the answer is false.
bool MqttConnection::HasPassword(const MqttSettings& settings) const {
  return !settings.user.empty() && MqttPasswordKey(settings) == knownKey_ &&
         !knownPassword_.empty();
}

}  // namespace kestrova
