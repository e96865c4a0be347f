// What the loop benchmark needs of MQTT around the program: a local broker, a subscriber that
// counts, and a loopback address that never answers.
#include "bench_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include <mosquitto.h>

namespace kestrova::bench {

namespace {

// Gives the loop benchmark its MQTT surroundings on loopback. LocalBroker picks a port and writes
// the configuration when constructed; Start then forks the broker and polls that port until a
// connection succeeds, after which a TopicCounter can connect to it. TopicCounter shares two
// atomics with the mosquitto network thread, which updates them in callbacks while the benchmark's
// thread reads them. UnansweringListener needs no broker: it fills its own listening queue and
// leaves it full.
constexpr const char* kBrokerProgram = "/usr/sbin/mosquitto";

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

int BoundPort(int socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// Binding to port 0 makes the kernel choose a free port, which is read back and then released so
// that the broker can bind it. A result of 0 means none was found, and Start returns false on it.
int FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(0);
  int port = 0;
  if (bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    port = BoundPort(probe);
  }
  close(probe);
  return port;
}

bool Connectable(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool up = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return up;
}

}  // namespace

LocalBroker::LocalBroker(std::string folder)
    : folder_(std::move(folder)), port_(FreeLoopbackPort()) {
  std::ofstream config(folder_ + "/broker.conf");
  config << "listener " << port_ << " 127.0.0.1\n"
         << "allow_anonymous true\n"
         << "set_tcp_nodelay true\n"
         << "persistence false\n"
         << "log_dest none\n";
}

LocalBroker::~LocalBroker() {
  // pid_ is -1 if Start never forked or the fork failed, and kill with -1 would signal every
  // process this user may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

bool LocalBroker::Start() {
  if (pid_ > 0) return true;
  if (access(kBrokerProgram, X_OK) != 0 || port_ == 0) return false;
  const std::string configPath = folder_ + "/broker.conf";
  std::vector<char*> argv{const_cast<char*>(kBrokerProgram), const_cast<char*>("-c"),
                          const_cast<char*>(configPath.c_str()), nullptr};
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The broker dies with the benchmark, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would ever come; a changed
    // parent id shows that case.
    if (getppid() != parent) _exit(127);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    // The copies dup2 made stay open across exec, while every descriptor from 3 up is closed.
    close_range(3, ~0U, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(devNull);
  if (pid_ < 0) return false;
  // 500 tries 10 ms apart give the broker about 5 s to open its listener.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (Connectable(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TopicCounter::TopicCounter(int port, std::string topic) : topic_(std::move(topic)) {
  mosquitto_lib_init();
  client_ = mosquitto_new(nullptr, true, this);
  if (client_ == nullptr) return;
  // Subscribing on each connection renews the subscription after a reconnect, since a clean
  // session leaves none at the broker.
  mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
    if (rc == 0) {
      mosquitto_subscribe(client, nullptr, static_cast<TopicCounter*>(self)->topic_.c_str(), 0);
    }
  });
  mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
    static_cast<TopicCounter*>(self)->subscribed_ = true;
  });
  mosquitto_message_callback_set(client_,
                                 [](mosquitto*, void* self, const mosquitto_message* message) {
                                   auto* counter = static_cast<TopicCounter*>(self);
                                   // The comparison is exact, so a wildcard topic counts nothing:
                                   // with "a/#", a message on "a/b" arrives but differs from
                                   // topic_.
                                   if (!message->retain && counter->topic_ == message->topic)
                                     ++counter->count_;
                                 });
  mosquitto_connect_async(client_, "127.0.0.1", port, 30);
  mosquitto_loop_start(client_);
}

TopicCounter::~TopicCounter() {
  if (client_ == nullptr) return;
  mosquitto_disconnect(client_);
  // Ends the network thread, whose callbacks use this object, before the client and the members
  // go.
  mosquitto_loop_stop(client_, true);
  mosquitto_destroy(client_);
}

bool TopicCounter::WaitSubscribed(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!subscribed_) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

UnansweringListener::UnansweringListener() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in any = Loopback(0);
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return;
  // A queue of one, which the filler's connection takes; nothing is ever accepted.
  if (listen(listener_, 0) != 0) return;
  port_ = BoundPort(listener_);
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port_);
  // The kernel completes this handshake without an accept, so once connect succeeds the single
  // place is taken.
  connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

UnansweringListener::~UnansweringListener() {
  if (filler_ >= 0) close(filler_);
  if (listener_ >= 0) close(listener_);
}

}  // namespace kestrova::bench
