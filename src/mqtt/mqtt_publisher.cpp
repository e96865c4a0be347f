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
#else
#include <sys/select.h>
#endif

#include <mosquitto.h>

#include "mqtt/loopback_waker.h"

namespace kestrova {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 10;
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

// The library reports system failures through errno, Winsock's codes included.
std::string Describe(int rc, int systemError) {
  if (rc == MOSQ_ERR_ERRNO && systemError != 0) {
    return std::system_category().message(systemError);
  }
  // The library has no words for this one.
  if (rc == MOSQ_ERR_KEEPALIVE) return "The broker stopped answering.";
  return mosquitto_strerror(rc);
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
  Session(MqttSettings settings, std::string active, std::string reading,
          std::shared_ptr<Session> predecessor)
      : settings_(std::move(settings)),
        statusTopic_(settings_.topic + "/status"),
        activeTopic_(settings_.topic + "/active"),
        readingTopic_(settings_.topic + "/reading"),
        predecessor_(std::move(predecessor)),
        active_(std::move(active)),
        reading_(std::move(reading)) {
    status_.reason = "Connecting to " + Endpoint(settings_) + "...";
  }

  // The thread owns a reference, so the session outlives the publisher that drops it.
  static void Start(const std::shared_ptr<Session>& session) {
    std::thread([session] { session->Run(); }).detach();
  }

  // --- called by the user-interface thread; each holds the lock only to copy a value.

  void SetActive(std::string_view active) {
    {
      std::lock_guard lock(mutex_);
      active_ = active;
      activeDue_ = true;
    }
    waker_.Poke();
  }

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

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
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

  Ending ConnectAndServe() {
    Client client(mosquitto_new(nullptr, true, this));
    if (client == nullptr) return {false, "The MQTT client could not be created."};
    mosquitto* const mosq = client.get();
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_will_set(mosq, statusTopic_.c_str(), 7, "offline", kQos, true);
    mosquitto_connect_callback_set(
        mosq, [](mosquitto*, void* self, int rc) { static_cast<Session*>(self)->OnConnack(rc); });
    mosquitto_publish_callback_set(mosq, [](mosquitto*, void* self, int mid) {
      static_cast<Session*>(self)->OnPublished(mid);
    });
    connacked_ = false;
    refusal_.reset();
    readingInFlight_.reset();
    farewellMid_.reset();

    // Blocks this thread only: the name lookup and the TCP connection.
    errno = 0;
    const int rc =
        mosquitto_connect(mosq, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) return {false, Describe(rc, errno)};
    const Clock::time_point connackDeadline = Clock::now() + kConnackTimeout;

    while (true) {
      if (StopRequested()) {
        if (connacked_) Farewell(mosq);
        return {connacked_, {}};
      }
      if (refusal_) return {false, mosquitto_connack_string(*refusal_)};
      const Clock::time_point now = Clock::now();
      microseconds timeout = kHousekeeping;
      if (connacked_) {
        const std::optional<Clock::time_point> due = SendWhatIsDue(mosq, now);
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
        return Describe(rc, errno);
      }
    }
    if (events.writable || mosquitto_want_write(mosq)) {
      if (const int rc = mosquitto_loop_write(mosq, 1); rc != MOSQ_ERR_SUCCESS) {
        return Describe(rc, errno);
      }
    }
    if (const int rc = mosquitto_loop_misc(mosq); rc != MOSQ_ERR_SUCCESS) {
      return Describe(rc, errno);
    }
    if (mosquitto_socket(mosq) < 0) return std::string(mosquitto_strerror(MOSQ_ERR_CONN_LOST));
    return std::nullopt;
  }

  static microseconds Until(Clock::time_point when, Clock::time_point now) {
    // Rounded up, so that a wake-up never comes before the moment it waits for.
    return std::chrono::ceil<microseconds>(std::max(when - now, Clock::duration::zero()));
  }

  // Publishes what the caller has given since the last send. Returns when the held-back
  // reading falls due, if one is waiting for its turn.
  std::optional<Clock::time_point> SendWhatIsDue(mosquitto* mosq, Clock::time_point now) {
    bool sendPresence = false;
    std::optional<std::string> active;
    std::optional<std::string> reading;
    std::optional<Clock::time_point> readingTurn;
    {
      std::lock_guard lock(mutex_);
      if (freshConnection_) {
        freshConnection_ = false;
        sendPresence = true;
        activeDue_ = !active_.empty();
        readingDue_ = !reading_.empty();
        lastReadingSent_.reset();
      }
      if (activeDue_) {
        active = active_;
        activeDue_ = false;
      }
      if (readingDue_ && !readingInFlight_) {
        const Clock::time_point turn =
            lastReadingSent_ ? *lastReadingSent_ + milliseconds(kMqttReadingIntervalMs) : now;
        if (now >= turn) {
          if (reading_ != lastReadingText_ || sendPresence) reading = reading_;
          readingDue_ = false;
        } else {
          readingTurn = turn;
        }
      }
    }
    if (sendPresence) Send(mosq, statusTopic_, "online");
    if (active) Send(mosq, activeTopic_, *active);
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

  // Leaving on purpose: "offline" retained, acknowledged, then a clean disconnect.
  void Farewell(mosquitto* mosq) {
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

  const MqttSettings settings_;
  const std::string statusTopic_;
  const std::string activeTopic_;
  const std::string readingTopic_;
  std::shared_ptr<Session> predecessor_;
  LoopbackWaker waker_;

  // Shared with the user-interface thread, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable finishedChanged_;
  std::string active_;
  std::string reading_;
  bool activeDue_ = false;
  bool readingDue_ = false;
  bool freshConnection_ = false;
  bool stop_ = false;
  bool finished_ = false;
  MqttStatus status_;

  // The network thread's own.
  bool connacked_ = false;
  std::optional<int> refusal_;
  std::optional<int> readingInFlight_;
  std::optional<int> farewellMid_;
  std::optional<Clock::time_point> lastReadingSent_;
  std::string lastReadingText_;
};

MqttPublisher::MqttPublisher() : offReason_(kOffNoHost) { InitialiseLibrary(); }

MqttPublisher::~MqttPublisher() {
  if (session_ != nullptr) session_->Stop();
}

void MqttPublisher::Configure(const MqttSettings& settings) {
  MqttSettings wanted = settings;
  wanted.topic = NormaliseMqttTopic(wanted.topic);
  // The same settings keep a working connection; given again while not connected, they are
  // taken as the user's wish to try now rather than after the growing delay.
  if (wanted == settings_ &&
      (wanted.host.empty() || (session_ != nullptr && session_->Status().connected))) {
    return;
  }
  settings_ = wanted;
  std::shared_ptr<Session> previous = std::move(session_);
  if (previous != nullptr) previous->Stop();
  offReason_ = kOffNoHost;
  if (wanted.host.empty()) return;
  if (wanted.port < 1 || wanted.port > 65535) {
    offReason_ =
        "Publishing is off: port " + std::to_string(wanted.port) + " is outside 1 to 65535.";
    return;
  }
  const std::string sample = wanted.topic + "/reading";
  if (!IsPublishableTopic(wanted.topic) || mosquitto_pub_topic_check(sample.c_str()) != 0 ||
      mosquitto_validate_utf8(sample.c_str(), static_cast<int>(sample.size())) != 0) {
    offReason_ = "Publishing is off: \"" + wanted.topic + "\" cannot be published to.";
    return;
  }
  session_ = std::make_shared<Session>(wanted, active_, reading_, std::move(previous));
  Session::Start(session_);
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

MqttStatus MqttPublisher::Status() const {
  if (session_ == nullptr) return {false, offReason_};
  return session_->Status();
}

}  // namespace kestrova
