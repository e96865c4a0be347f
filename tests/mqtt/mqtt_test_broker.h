// Test fixtures for MQTT publishing: Debian's mosquitto broker on 127.0.0.1 at a free port, a
// subscriber that records every message, loopback listeners that never answer, and a child
// process that the test can SIGKILL.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

namespace kestrova::testing {

using Clock = std::chrono::steady_clock;

// Polls `done` until it holds or `timeout` passes; true when it held.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// A free TCP port on 127.0.0.1 (bound, read, released).
int FreeLoopbackPort();

// Certificates made with openssl in `folder`: a CA, the broker's certificate for localhost and
// 127.0.0.1 signed by it, a client certificate signed by it, and a CA that signed nothing.
struct TestCertificates {
  explicit TestCertificates(const std::filesystem::path& folder);
  bool made = false;
  std::filesystem::path ca, serverCert, serverKey, clientCert, clientKey, otherCa;
};

// A broker's secured listeners besides the open one: user names and passwords from a
// password_file, on plain TCP, on TLS, and on TLS that also requires a client certificate.
struct TestBrokerSecurity {
  std::string user = "bench";
  std::string password = "s3cret-pass";
  const TestCertificates* certificates = nullptr;
};

// A broker of its own, with a config file written into `folder`; it dies with the test process
// and is stopped when this object goes. Port() is open to anybody (the test's subscribers use
// it); with a security, the other listeners want the user and password.
class TestBroker {
 public:
  explicit TestBroker(std::filesystem::path folder);
  TestBroker(std::filesystem::path folder, const TestBrokerSecurity& security);
  ~TestBroker();
  TestBroker(const TestBroker&) = delete;
  TestBroker& operator=(const TestBroker&) = delete;

  // Starts the broker on the port (the same port again after Kill). True once it runs.
  bool Start();
  // SIGKILL, as a broker that crashes; the port refuses connections afterwards.
  void Kill();
  // SIGSTOP and SIGCONT: connections stay up but hear nothing, as when the network is lost.
  void Pause();
  void Resume();

  int Port() const { return port_; }
  int PasswordPort() const { return passwordPort_; }
  int TlsPort() const { return tlsPort_; }
  int ClientCertificatePort() const { return clientCertificatePort_; }
  // TCP connections the broker has accepted (Start's readiness probe among them).
  int TcpConnections() const;
  // MQTT clients that have connected, the test's own subscribers not counted.
  int ClientsConnected() const;
  std::string LogText() const;

 private:
  static std::string CommonOptions();
  int CountLogLines(const std::string& containing, const std::string& without) const;

  std::filesystem::path folder_;
  std::filesystem::path log_;
  int port_ = 0;
  int passwordPort_ = 0;
  int tlsPort_ = 0;
  int clientCertificatePort_ = 0;
  int pid_ = -1;
};

struct ReceivedMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
  Clock::time_point at;
};

// A subscriber to `filter` on the test broker; it subscribes again after each reconnection.
class TestSubscriber {
 public:
  TestSubscriber(int port, std::string filter);
  ~TestSubscriber();
  TestSubscriber(const TestSubscriber&) = delete;
  TestSubscriber& operator=(const TestSubscriber&) = delete;

  // True once the subscription has been acknowledged.
  bool WaitSubscribed(std::chrono::milliseconds timeout);
  std::vector<ReceivedMessage> Messages() const;
  std::vector<ReceivedMessage> MessagesOn(const std::string& topic) const;
  // The last payload received on the topic, if any.
  std::optional<std::string> Latest(const std::string& topic) const;
  // Waits until the last payload on the topic is `payload`.
  bool WaitForLatest(const std::string& topic, const std::string& payload,
                     std::chrono::milliseconds timeout) const;
  void Clear();

 private:
  static void OnConnect(mosquitto* client, void* self, int rc);
  static void OnSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted);

  std::string filter_;
  mosquitto* client_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<ReceivedMessage> messages_;
  bool subscribed_ = false;
};

// A loopback listener that never accepts. With `dropSyns`, its queue is filled first, so that
// the kernel drops every further SYN and a connection attempt waits without an answer; without,
// a connection is taken by the kernel and then hears nothing.
class SilentListener {
 public:
  explicit SilentListener(bool dropSyns);
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// A child process with its standard output on a pipe.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& arguments);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // Reads the child's output until a line equals `line`.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout);
  void Kill(int signal);

 private:
  int pid_ = -1;
  int output_ = -1;
  std::string buffered_;
};

}  // namespace kestrova::testing
