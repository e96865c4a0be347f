// Publishes "Active", "Reading" and the program's presence to an MQTT broker from a network
// thread of its own, so that no call made by the user-interface thread waits for the network.
#include "mqtt/mqtt_publisher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/select.h>
#endif

#include <mosquitto.h>

#include <cstdio>

#include "kestrova_version.h"
#include "mqtt/loopback_waker.h"

namespace kestrova {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kQos = 1;
// The broker gives up on a silent client after one and a half keep-alives: a Kestrova that is
// gone (killed, unplugged from the network) shows "offline" within about 18 s.
constexpr int kKeepAliveSeconds = 12;
// A broker that takes the connection but sends no CONNACK is given up on after this long; less
// than the keep-alive, whose own check would end the attempt with a vaguer reason.
constexpr seconds kConnackTimeout{5};
constexpr seconds kFirstRetryDelay{1};
constexpr seconds kLongestRetryDelay{60};
// Leaving cleanly: how long "offline" may take to be acknowledged before the line is dropped
// (the broker then sends the same "offline" as the last will).
constexpr milliseconds kFarewellTimeout{2000};
// A new connection waits this long at most for the one it replaces to say "offline", so that
// an old "offline" never lands after a new "online" on the same topic.
constexpr milliseconds kPredecessorWait{3000};
// mosquitto_loop_misc keeps the keep-alive; it wants a call about once a second.
constexpr milliseconds kHousekeeping{1000};

constexpr std::string_view kOffNoHost = "Publishing is off (no broker host).";

void InitialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string Endpoint(const MqttSettings& settings) {
  return settings.host + ':' + std::to_string(settings.port);
}

// What OpenSSL said of a failed handshake, in words a user can act on.
std::string DescribeTls(const std::string& error, const MqttSettings& settings) {
  const auto says = [&error](const char* words) { return error.find(words) != std::string::npos; };
  if (says("certificate verify failed")) {
    const std::string with =
        settings.caFile.empty() ? "the system's certificates" : "the CA file " + settings.caFile;
    return "The broker's certificate could not be verified with " + with +
           " (not signed by that CA, or not made out to " + settings.host + ").";
  }
  if (says("certificate required") || (settings.certFile.empty() && says("handshake failure"))) {
    return "The broker asks for a client certificate.";
  }
  if (says("unknown ca") || says("bad certificate") || says("certificate unknown")) {
    return "The broker refused the client certificate " + settings.certFile + ".";
  }
  if (says("wrong version number") || says("packet length too long") || says("unexpected eof")) {
    return "The broker does not speak TLS on port " + std::to_string(settings.port) + ".";
  }
  if (says("key values mismatch")) {
    return "The key file " + settings.keyFile + " does not belong to the client certificate.";
  }
  if (!error.empty()) return "TLS failed: " + error;
  return "The TLS connection failed.";
}

// The library reports system failures through errno, Winsock's codes included, and a failed
// name lookup's code the same way.
std::string Describe(int rc, int systemError, const std::string& tlsError,
                     const MqttSettings& settings) {
  if (rc == MOSQ_ERR_EAI) {
    return "The broker host " + settings.host + " is unknown (" + gai_strerror(systemError) + ").";
  }
  if (rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE || !tlsError.empty()) {
    return DescribeTls(tlsError, settings);
  }
  if (rc == MOSQ_ERR_ERRNO && systemError != 0) {
    return std::system_category().message(systemError);
  }
  // The library has no words for this one.
  if (rc == MOSQ_ERR_KEEPALIVE) return "The broker stopped answering.";
  return mosquitto_strerror(rc);
}

std::string DescribeRefusal(int rc, const MqttSettings& settings) {
  if (rc == 4 || (rc == 5 && !settings.user.empty())) {
    return "The broker refused the user name or password.";
  }
  if (rc == 5) return "The broker wants a user name and password (not authorised).";
  return mosquitto_connack_string(rc);
}

bool CanRead(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

// A reason as one sentence, so that more can follow it.
std::string Sentence(std::string reason) {
  if (!reason.empty() && reason.back() != '.') reason += '.';
  return reason;
}

struct SocketEvents {
  bool readable = false;
  bool writable = false;
  bool woken = false;
};

SocketEvents WaitForSockets(int mqttSocket, bool wantWrite, int wakeSocket, microseconds timeout) {
  fd_set readSet;
  fd_set writeSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  int highest = -1;
#ifdef _WIN32
  const auto add = [&highest](int socket, fd_set& set) {
    FD_SET(static_cast<SOCKET>(socket), &set);
    highest = std::max(highest, socket);
  };
  const auto has = [](int socket, fd_set& set) {
    return FD_ISSET(static_cast<SOCKET>(socket), &set) != 0;
  };
#else
  const auto add = [&highest](int socket, fd_set& set) {
    FD_SET(socket, &set);
    highest = std::max(highest, socket);
  };
  const auto has = [](int socket, fd_set& set) { return FD_ISSET(socket, &set) != 0; };
#endif
  if (mqttSocket >= 0) {
    add(mqttSocket, readSet);
    if (wantWrite) add(mqttSocket, writeSet);
  }
  if (wakeSocket >= 0) add(wakeSocket, readSet);
  timeout = std::max(timeout, microseconds(0));
  timeval wait{};
  wait.tv_sec = static_cast<decltype(wait.tv_sec)>(timeout.count() / 1000000);
  wait.tv_usec = static_cast<decltype(wait.tv_usec)>(timeout.count() % 1000000);
  SocketEvents events;
  if (highest < 0) {
    std::this_thread::sleep_for(timeout);
    return events;
  }
  if (select(highest + 1, &readSet, &writeSet, nullptr, &wait) <= 0) return events;
  events.readable = mqttSocket >= 0 && has(mqttSocket, readSet);
  events.writable = mqttSocket >= 0 && wantWrite && has(mqttSocket, writeSet);
  events.woken = wakeSocket >= 0 && has(wakeSocket, readSet);
  return events;
}

struct MosquittoDeleter {
  void operator()(mosquitto* client) const { mosquitto_destroy(client); }
};
using Client = std::unique_ptr<mosquitto, MosquittoDeleter>;

}  // namespace

class MqttPublisher::Session final {
 public:
  Session(MqttSettings settings, const MqttIdentity& identity, std::string active,
          std::string reading, std::string limit, std::shared_ptr<Session> predecessor)
      : settings_(std::move(settings)),
        clientId_(MqttClientId(identity, settings_.topic)),
        statusTopic_(settings_.topic + "/status"),
        activeTopic_(settings_.topic + "/active"),
        readingTopic_(settings_.topic + "/reading"),
        limitTopic_(settings_.topic + "/limit"),
        discovery_(MqttDiscoveryConfigs(settings_, identity)),
        predecessor_(std::move(predecessor)),
        active_(std::move(active)),
        reading_(std::move(reading)),
        limit_(std::move(limit)) {
    status_.reason = "Connecting to " + Endpoint(settings_) + "...";
  }

  // The thread owns a reference, so the session outlives the publisher that drops it.
  static void Start(const std::shared_ptr<Session>& session) {
    std::thread([session] { session->Run(); }).detach();
  }

  // --- called by the user-interface thread; each holds the lock only to copy a value.

  void SetActive(std::string_view active) { SetText(active_, activeDue_, active); }
  void SetLimit(std::string_view limit) { SetText(limit_, limitDue_, limit); }

  void SetReading(std::string_view text) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      reading_ = text;
      // Only the first change after a send needs the thread: it picks the latest text when
      // that reading falls due.
      wake = !readingDue_;
      readingDue_ = true;
    }
    if (wake) waker_.Poke();
  }

  // `clearDiscovery`: the configs this session published are of no more use (discovery or
  // publishing turned off, another topic or broker), so they are emptied before "offline".
  void Stop(bool clearDiscovery) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      clearDiscovery_ = clearDiscovery;
    }
    waker_.Poke();
  }

  MqttStatus Status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }

 private:
  struct Ending {
    bool wasConnected = false;
    std::string reason;
  };

  void SetText(std::string& text, bool& due, std::string_view given) {
    {
      std::lock_guard lock(mutex_);
      text = given;
      due = true;
    }
    waker_.Poke();
  }

  // --- the network thread.

  void Run() {
    if (predecessor_ != nullptr) {
      predecessor_->WaitFinished(kPredecessorWait);
      predecessor_.reset();
    }
    auto delay = std::chrono::duration_cast<milliseconds>(kFirstRetryDelay);
    while (!StopRequested()) {
      const Ending ending = ConnectAndServe();
      if (StopRequested()) break;
      if (ending.wasConnected) delay = kFirstRetryDelay;
      SetStatus(false, Endpoint(settings_) + ": " + Sentence(ending.reason) + " Next try in " +
                           std::to_string(delay.count() / 1000) + " s.");
      WaitUnlessStopped(delay);
      delay = std::min<milliseconds>(delay * 2, kLongestRetryDelay);
      if (!StopRequested()) SetStatus(false, "Connecting to " + Endpoint(settings_) + "...");
    }
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    finishedChanged_.notify_all();
  }

  void WaitFinished(milliseconds longest) {
    std::unique_lock lock(mutex_);
    finishedChanged_.wait_for(lock, longest, [this] { return finished_; });
  }

  bool StopRequested() const {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  void SetStatus(bool connected, std::string reason) {
    std::lock_guard lock(mutex_);
    status_.connected = connected;
    status_.reason = connected ? std::string() : std::move(reason);
  }

  void WaitUnlessStopped(milliseconds delay) {
    const Clock::time_point end = Clock::now() + delay;
    while (!StopRequested()) {
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
      if (left <= milliseconds(0)) return;
      const milliseconds step = waker_.IsOpen() ? left : std::min(left, milliseconds(10));
      if (WaitForSockets(-1, false, waker_.Socket(), step).woken) waker_.Drain();
    }
  }

  // The user name, the password and TLS, before connecting. Returns why they cannot be used,
  // if they cannot: nothing is then sent, in the clear or otherwise.
  std::optional<std::string> Secure(mosquitto* mosq) {
    const char* user = settings_.user.empty() ? nullptr : settings_.user.c_str();
    const char* password =
        user == nullptr || settings_.password.empty() ? nullptr : settings_.password.c_str();
    if (mosquitto_username_pw_set(mosq, user, password) != MOSQ_ERR_SUCCESS) {
      return "The user name cannot be used.";
    }
    if (!settings_.tls) return std::nullopt;
    for (const std::string* file : {&settings_.caFile, &settings_.certFile, &settings_.keyFile}) {
      if (!file->empty() && !CanRead(*file)) return "The file " + *file + " cannot be read.";
    }
    if (settings_.certFile.empty() != settings_.keyFile.empty()) {
      return "A client certificate needs both its certificate file and its key file.";
    }
    const char* caFile = settings_.caFile.empty() ? nullptr : settings_.caFile.c_str();
    const char* caPath = nullptr;
    if (caFile == nullptr) {
#ifdef _WIN32
      return "On Windows, TLS needs the CA file that signed the broker's certificate.";
#else
      caPath = "/etc/ssl/certs";
      mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
#endif
    }
    const char* certFile = settings_.certFile.empty() ? nullptr : settings_.certFile.c_str();
    const char* keyFile = settings_.keyFile.empty() ? nullptr : settings_.keyFile.c_str();
    // No pass phrase is asked for: an encrypted key fails here instead of waiting on a terminal.
    const auto noPassPhrase = [](char*, int, int, void*) { return 0; };
    if (mosquitto_tls_set(mosq, caFile, caPath, certFile, keyFile, noPassPhrase) !=
        MOSQ_ERR_SUCCESS) {
      return "The TLS files cannot be used (CA " +
             (settings_.caFile.empty() ? std::string("of the system") : settings_.caFile) + ").";
    }
    // Both already the library's defaults, and never to be otherwise: the broker's certificate
    // is checked against the CA and its name against the host.
    if (mosquitto_tls_opts_set(mosq, 1, nullptr, nullptr) != MOSQ_ERR_SUCCESS ||
        mosquitto_tls_insecure_set(mosq, false) != MOSQ_ERR_SUCCESS) {
      return "TLS could not be set up.";
    }
    return std::nullopt;
  }

  // The words of the failure, with what OpenSSL logged about it.
  std::string Failure(int rc, int systemError) const {
    // The library ends the connection on a refusal after its callback has said why.
    if (refusal_) return DescribeRefusal(*refusal_, settings_);
    return Describe(rc, systemError, tlsError_, settings_);
  }

  Ending ConnectAndServe() {
    Client client(mosquitto_new(clientId_.c_str(), true, this));
    if (client == nullptr) return {false, "The MQTT client could not be created."};
    mosquitto* const mosq = client.get();
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_will_set(mosq, statusTopic_.c_str(), 7, "offline", kQos, true);
    mosquitto_connect_callback_set(
        mosq, [](mosquitto*, void* self, int rc) { static_cast<Session*>(self)->OnConnack(rc); });
    mosquitto_publish_callback_set(mosq, [](mosquitto*, void* self, int mid) {
      static_cast<Session*>(self)->OnPublished(mid);
    });
    // The library logs OpenSSL's reasons and gives only "TLS error" back; the reason is kept.
    mosquitto_log_callback_set(mosq, [](mosquitto*, void* self, int level, const char* text) {
      if (level == MOSQ_LOG_ERR && text != nullptr) static_cast<Session*>(self)->OnError(text);
    });
    connacked_ = false;
    refusal_.reset();
    readingInFlight_.reset();
    farewellMid_.reset();
    tlsError_.clear();
    if (const std::optional<std::string> unusable = Secure(mosq)) return {false, *unusable};

    // Blocks this thread only: the name lookup and the TCP connection.
    errno = 0;
    const int rc =
        mosquitto_connect(mosq, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) return {false, Failure(rc, errno)};
    const Clock::time_point connackDeadline = Clock::now() + kConnackTimeout;

    while (true) {
      if (StopRequested()) {
        if (connacked_) Farewell(mosq);
        return {connacked_, {}};
      }
      if (refusal_) return {false, DescribeRefusal(*refusal_, settings_)};
      const Clock::time_point now = Clock::now();
      microseconds timeout = kHousekeeping;
      if (connacked_) {
        const std::optional<Clock::time_point> due = SendWhatIsDue(mosq, now, false);
        if (due) timeout = std::min(timeout, Until(*due, now));
      } else {
        if (now >= connackDeadline) {
          return {false, "No answer from the broker within " +
                             std::to_string(kConnackTimeout.count()) + " s."};
        }
        timeout = std::min(timeout, Until(connackDeadline, now));
      }
      if (!waker_.IsOpen()) timeout = std::min<microseconds>(timeout, milliseconds(10));

      if (const std::optional<std::string> lost = Serve(mosq, timeout)) {
        return {connacked_, *lost};
      }
    }
  }

  // One wait for the socket or a poke, then the library's reading, writing and keep-alive.
  // Returns why the connection ended, if it did.
  std::optional<std::string> Serve(mosquitto* mosq, microseconds timeout) {
    const int socket = mosquitto_socket(mosq);
    if (socket < 0) return std::string(mosquitto_strerror(MOSQ_ERR_CONN_LOST));
    const SocketEvents events =
        WaitForSockets(socket, mosquitto_want_write(mosq), waker_.Socket(), timeout);
    if (events.woken) waker_.Drain();
    errno = 0;
    if (events.readable) {
      if (const int rc = mosquitto_loop_read(mosq, 1); rc != MOSQ_ERR_SUCCESS) {
        return Failure(rc, errno);
      }
    }
    if (events.writable || mosquitto_want_write(mosq)) {
      if (const int rc = mosquitto_loop_write(mosq, 1); rc != MOSQ_ERR_SUCCESS) {
        return Failure(rc, errno);
      }
    }
    if (const int rc = mosquitto_loop_misc(mosq); rc != MOSQ_ERR_SUCCESS) {
      return Failure(rc, errno);
    }
    if (mosquitto_socket(mosq) < 0) return std::string(mosquitto_strerror(MOSQ_ERR_CONN_LOST));
    return std::nullopt;
  }

  static microseconds Until(Clock::time_point when, Clock::time_point now) {
    // Rounded up, so that a wake-up never comes before the moment it waits for.
    return std::chrono::ceil<microseconds>(std::max(when - now, Clock::duration::zero()));
  }

  // Publishes what the caller has given since the last send. Returns when the held-back
  // reading falls due, if one is waiting for its turn; `leaving` sends it at once.
  std::optional<Clock::time_point> SendWhatIsDue(mosquitto* mosq, Clock::time_point now,
                                                 bool leaving) {
    bool sendPresence = false;
    std::optional<std::string> active;
    std::optional<std::string> reading;
    std::optional<std::string> limit;
    std::optional<Clock::time_point> readingTurn;
    {
      std::lock_guard lock(mutex_);
      if (freshConnection_) {
        freshConnection_ = false;
        sendPresence = true;
        activeDue_ = !active_.empty();
        readingDue_ = !reading_.empty();
        // Always: an empty limit clears what an earlier run left retained there.
        limitDue_ = true;
        lastReadingSent_.reset();
      }
      if (activeDue_) {
        active = active_;
        activeDue_ = false;
      }
      if (limitDue_) {
        limit = limit_;
        limitDue_ = false;
      }
      if (readingDue_ && (!readingInFlight_ || leaving)) {
        const Clock::time_point turn =
            lastReadingSent_ ? *lastReadingSent_ + milliseconds(kMqttReadingIntervalMs) : now;
        if (now >= turn || leaving) {
          if (reading_ != lastReadingText_ || sendPresence) reading = reading_;
          readingDue_ = false;
        } else {
          readingTurn = turn;
        }
      }
    }
    if (sendPresence) {
      Send(mosq, statusTopic_, "online");
      // With discovery off the configs are emptied: one left from before would show a device
      // that no longer reports.
      for (const MqttMessage& config : discovery_) {
        Send(mosq, config.topic, settings_.discovery ? config.payload : std::string_view());
      }
    }
    if (active) Send(mosq, activeTopic_, *active);
    if (limit) Send(mosq, limitTopic_, *limit);
    if (reading && !reading->empty()) {
      readingInFlight_ = Send(mosq, readingTopic_, *reading);
      lastReadingSent_ = now;
      lastReadingText_ = *reading;
    }
    return readingTurn;
  }

  std::optional<int> Send(mosquitto* mosq, const std::string& topic, std::string_view payload) {
    int mid = 0;
    const int rc = mosquitto_publish(mosq, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), kQos, true);
    if (rc != MOSQ_ERR_SUCCESS) return std::nullopt;
    return mid;
  }

  // Leaving on purpose: what was given last, the configs emptied if they are done with,
  // "offline" retained and acknowledged (after everything before it, as QoS 1 keeps the order),
  // then a clean disconnect.
  void Farewell(mosquitto* mosq) {
    SendWhatIsDue(mosq, Clock::now(), true);
    bool clearDiscovery = false;
    {
      std::lock_guard lock(mutex_);
      clearDiscovery = clearDiscovery_;
    }
    if (clearDiscovery) {
      for (const MqttMessage& config : discovery_) Send(mosq, config.topic, {});
    }
    farewellMid_ = Send(mosq, statusTopic_, "offline");
    const Clock::time_point deadline = Clock::now() + kFarewellTimeout;
    while (farewellMid_ && Clock::now() < deadline) {
      if (Serve(mosq, std::min<microseconds>(kHousekeeping, Until(deadline, Clock::now())))) {
        return;
      }
    }
    mosquitto_disconnect(mosq);
    while (mosquitto_want_write(mosq) && Clock::now() < deadline) {
      if (Serve(mosq, milliseconds(50))) return;
    }
  }

  void OnConnack(int rc) {
    if (rc != 0) {
      refusal_ = rc;
      return;
    }
    connacked_ = true;
    {
      std::lock_guard lock(mutex_);
      freshConnection_ = true;
    }
    SetStatus(true, {});
  }

  void OnPublished(int mid) {
    if (readingInFlight_ == mid) readingInFlight_.reset();
    if (farewellMid_ == mid) farewellMid_.reset();
  }

  void OnError(std::string_view text) {
    constexpr std::string_view kOpenSsl = "OpenSSL Error";
    if (text.substr(0, kOpenSsl.size()) != kOpenSsl) return;
    // "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed": the first
    // error is the cause, the later ones its consequences.
    if (!tlsError_.empty()) return;
    const std::size_t words = text.rfind(':');
    tlsError_ = std::string(words == std::string_view::npos ? text : text.substr(words + 1));
  }

  const MqttSettings settings_;
  const std::string clientId_;
  const std::string statusTopic_;
  const std::string activeTopic_;
  const std::string readingTopic_;
  const std::string limitTopic_;
  const std::vector<MqttMessage> discovery_;
  std::shared_ptr<Session> predecessor_;
  LoopbackWaker waker_;

  // Shared with the user-interface thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::string active_;
  std::string reading_;
  std::string limit_;
  bool activeDue_ = false;
  bool readingDue_ = false;
  bool limitDue_ = false;
  bool freshConnection_ = false;
  bool stop_ = false;
  bool clearDiscovery_ = false;
  bool finished_ = false;
  MqttStatus status_;

  // The network thread's own.
  bool connacked_ = false;
  std::optional<int> refusal_;
  std::optional<int> readingInFlight_;
  std::optional<int> farewellMid_;
  std::optional<Clock::time_point> lastReadingSent_;
  std::string lastReadingText_;
  std::string tlsError_;
};

MqttPublisher::MqttPublisher()
    : MqttPublisher(MqttIdentity{LocalComputerName(), KESTROVA_VERSION_TEXT}) {}

MqttPublisher::MqttPublisher(MqttIdentity identity)
    : identity_(std::move(identity)), offReason_(kOffNoHost) {
  InitialiseLibrary();
}

MqttPublisher::~MqttPublisher() {
  if (session_ != nullptr) session_->Stop(false);
}

namespace {

// Why settings cannot be published with, as the status says it; empty when they can.
std::string Unusable(const MqttSettings& settings) {
  if (const std::string problem = MqttHostProblem(settings.host); !problem.empty()) {
    return "Publishing is off: the broker host " + problem;
  }
  if (settings.port < 1 || settings.port > 65535) {
    return "Publishing is off: port " + std::to_string(settings.port) + " is outside 1 to 65535.";
  }
  const std::string problem = MqttTopicProblem(settings.topic);
  const std::string sample = settings.topic + "/reading";
  const bool wildcard = settings.topic.find_first_of("+#") != std::string::npos;
  if ((settings.topic.empty() || wildcard) && IsCleanUtf8(settings.topic) &&
      settings.topic.size() <= 200) {
    return "Publishing is off: \"" + settings.topic + "\" cannot be published to.";
  }
  // A topic too long or unprintable to repeat is named by its fault alone.
  if (!problem.empty()) return "Publishing is off: the topic " + problem;
  if (mosquitto_pub_topic_check(sample.c_str()) != 0 ||
      mosquitto_validate_utf8(sample.c_str(), static_cast<int>(sample.size())) != 0) {
    return "Publishing is off: the topic cannot be published to.";
  }
  if (settings.discovery) {
    if (const std::string prefix = MqttTopicProblem(settings.discoveryPrefix); !prefix.empty()) {
      return "Publishing is off: the discovery prefix " + prefix;
    }
  }
  return {};
}

// Whether a successor publishes the same configs to the same broker, so that they stay.
bool SameDiscovery(const MqttSettings& before, const MqttSettings& after) {
  return after.discovery && !after.host.empty() && before.host == after.host &&
         before.port == after.port && before.topic == after.topic &&
         before.discoveryPrefix == after.discoveryPrefix;
}

}  // namespace

void MqttPublisher::Configure(const MqttSettings& settings) {
  if (left_) return;
  MqttSettings wanted = settings;
  wanted.topic = NormaliseMqttTopic(wanted.topic);
  // The same settings keep a working connection; given again while not connected, they are
  // taken as the user's wish to try now rather than after the growing delay.
  if (wanted == settings_ &&
      (wanted.host.empty() || (session_ != nullptr && session_->Status().connected))) {
    return;
  }
  const bool clearDiscovery = settings_.discovery && !SameDiscovery(settings_, wanted);
  std::shared_ptr<Session> previous = std::move(session_);
  if (previous != nullptr) previous->Stop(clearDiscovery);
  settings_ = wanted;
  offReason_ = kOffNoHost;
  if (wanted.host.empty()) return;
  if (std::string unusable = Unusable(wanted); !unusable.empty()) {
    offReason_ = std::move(unusable);
    return;
  }
  session_ =
      std::make_shared<Session>(wanted, identity_, active_, reading_, limit_, std::move(previous));
  Session::Start(session_);
}

void MqttPublisher::Hold(const MqttSettings& upcoming, std::string reason) {
  if (left_) return;
  if (session_ != nullptr) {
    session_->Stop(settings_.discovery && !SameDiscovery(settings_, upcoming));
  }
  session_.reset();
  // Nothing is configured: the settings that follow start a connection whatever they are.
  settings_ = MqttSettings{};
  offReason_ = std::move(reason);
}

void MqttPublisher::Leave() {
  if (session_ != nullptr) session_->Stop(false);
  session_.reset();
  left_ = true;
  offReason_ = "Kestrova has left the broker.";
}

void MqttPublisher::PublishActive(std::string_view active) {
  if (active.empty()) return;
  active_ = active;
  if (session_ != nullptr) session_->SetActive(active);
}

void MqttPublisher::PublishReading(std::string_view text) {
  if (text.empty() || text == reading_) return;
  reading_ = text;
  if (session_ != nullptr) session_->SetReading(text);
}

void MqttPublisher::PublishLimit(std::string_view text) {
  if (text == limit_) return;
  limit_ = text;
  if (session_ != nullptr) session_->SetLimit(text);
}

MqttStatus MqttPublisher::Status() const {
  if (session_ == nullptr) return {false, offReason_, {}};
  return session_->Status();
}

}  // namespace kestrova
