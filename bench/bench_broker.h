// What the loop benchmark needs of MQTT around the program: Debian's mosquitto broker on
// 127.0.0.1 at a free port, a subscriber that counts the messages on one topic, and a loopback
// address that never answers a connection.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

struct mosquitto;

namespace kestrova::bench {

// A broker of the benchmark's own, its configuration in `folder`; it dies with this process and
// is stopped when this object goes.
class LocalBroker {
 public:
  explicit LocalBroker(std::string folder);
  ~LocalBroker();
  LocalBroker(const LocalBroker&) = delete;
  LocalBroker& operator=(const LocalBroker&) = delete;

  // True once the broker takes connections on Port().
  bool Start();
  int Port() const { return port_; }

 private:
  std::string folder_;
  int port_ = 0;
  int pid_ = -1;
};

// Counts the messages that arrive on exactly `topic`, retained copies sent on subscribing left
// out.
class TopicCounter {
 public:
  TopicCounter(int port, std::string topic);
  ~TopicCounter();
  TopicCounter(const TopicCounter&) = delete;
  TopicCounter& operator=(const TopicCounter&) = delete;

  // True once the subscription has been acknowledged.
  bool WaitSubscribed(std::chrono::milliseconds timeout) const;
  long long Count() const { return count_.load(); }

 private:
  std::string topic_;
  mosquitto* client_ = nullptr;
  std::atomic<long long> count_{0};
  std::atomic<bool> subscribed_{false};
};

// A loopback port whose listening queue is full: the kernel drops every further connection
// request, so a client's attempt waits without any answer, as with a host that has gone.
class UnansweringListener {
 public:
  UnansweringListener();
  ~UnansweringListener();
  UnansweringListener(const UnansweringListener&) = delete;
  UnansweringListener& operator=(const UnansweringListener&) = delete;

  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

}  // namespace kestrova::bench
