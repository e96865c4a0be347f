// Test fixtures for MQTT publishing: Debian's mosquitto broker on 127.0.0.1 at a free port, a
// subscriber that records every message, loopback listeners that never answer, and a child
// process that the test can SIGKILL.
#include "mqtt_test_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrova::testing {

namespace {

// Runs real processes and sockets for the MQTT tests. TestBroker writes its config when
// constructed, Start spawns the broker with its log going to a file, and the counting methods read
// that file again at each call. TestSubscriber receives on the MQTT library's own thread, so its
// messages and its subscribed flag are shared under a mutex, and tests wait for them by polling
// with WaitUntil. Spawn and Reap serve both the broker and ChildProcess: a pid above zero means a
// child that is still to be reaped.
constexpr const char* kBrokerProgram = "/usr/sbin/mosquitto";
constexpr const char* kSubscriberIdPrefix = "test-subscriber-";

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
  // Zero stands for failure, the same value a port member holds before it is set.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

// Forks and runs the program; the child dies with this process, so no test leaves it behind.
int Spawn(const std::vector<std::string>& arguments, int outputFd, int errorFd = -1) {
  // The pointers lead into the caller's strings, which outlive the exec. The array is built before
  // the fork so that the child allocates nothing.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  // The parent leaves here, also with -1 when the fork failed; callers therefore test for a pid
  // above zero.
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, the death signal would not come, so a changed
  // parent pid ends the child at once. _exit skips the exit handlers and buffers copied from the
  // test process.
  if (getppid() != parent) _exit(127);
  // The copies must be made before the descriptors from 3 up are closed. A descriptor of -1 leaves
  // the child with the stream it inherited.
  if (outputFd >= 0) dup2(outputFd, STDOUT_FILENO);
  if (errorFd >= 0) dup2(errorFd, STDERR_FILENO);
  // Nothing of this process's sockets lives on in the child: a client's connection must end
  // when the client closes it.
  close_range(3, ~0U, 0);
  // execv returns only on failure, so status 127 means that the program could not be run.
  execv(argv[0], argv.data());
  _exit(127);
}

void Reap(int pid) {
  int status = 0;
  // Blocks until the child has ended, so callers first send a signal that ends it. Without the
  // wait the child would remain as a zombie.
  waitpid(pid, &status, 0);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  // The condition is tested before the clock, so a zero timeout still tests it once, and a
  // condition that comes true during the last sleep still counts.
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Binding to port 0 makes the kernel choose a port. The socket is closed before returning because
// the caller's own server has to bind that number; 0 is returned when the bind fails.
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

TestBroker::TestBroker(std::filesystem::path folder)
    : folder_(std::move(folder)), log_(folder_ / "broker.log"), port_(FreeLoopbackPort()) {
  std::ofstream config(folder_ / "broker.conf");
  config << CommonOptions() << "listener " << port_ << " 127.0.0.1\n"
         << "allow_anonymous true\n";
}

std::string TestBroker::CommonOptions() {
  // Without set_tcp_nodelay, a message that follows the subscription at once waits for a
  // delayed ACK.
  return "set_tcp_nodelay true\n"
         "persistence false\n"
         "log_dest stderr\n"
         "log_type all\n"
         "log_timestamp false\n"
         "connection_messages true\n";
}

namespace {

bool Run(const std::string& command) {
  // The redirection keeps the tools' output out of the test log. True needs exit status 0; a shell
  // that cannot be started also gives false.
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The quotes keep a path with spaces as one word for the shell.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The broker gives up root before it reads these: they must be readable by its own user.
void OpenToTheBroker(const std::filesystem::path& path) {
  // The mode becomes 0755, replacing the old one. The execute bits matter for a folder: without
  // them another user cannot reach the files inside.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
}

}  // namespace

TestCertificates::TestCertificates(const std::filesystem::path& folder)
    : ca(folder / "ca.crt"),
      serverCert(folder / "server.crt"),
      serverKey(folder / "server.key"),
      clientCert(folder / "client.crt"),
      clientKey(folder / "client.key"),
      otherCa(folder / "other-ca.crt") {
  const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // Makes a key and a signing request, then has the CA sign it, so ca.crt and ca.key must exist
  // already. The extensions go in through a file given to the signing step.
  const auto signedBy = [&](const std::string& name, const std::string& subject,
                            const std::string& extensions) {
    const std::filesystem::path csr = folder / (name + ".csr");
    const std::filesystem::path ext = folder / (name + ".ext");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // openssl reads it.
    std::ofstream(ext) << extensions;
    return Run("openssl req " + key + " -keyout " + Quoted(folder / (name + ".key")) + " -out " +
               Quoted(csr) + " -subj " + subject) &&
           Run("openssl x509 -req -in " + Quoted(csr) + " -CA " + Quoted(ca) + " -CAkey " +
               Quoted(folder / "ca.key") + " -CAcreateserial -days 2 -out " +
               Quoted(folder / (name + ".crt")) + " -extfile " + Quoted(ext));
  };
  // The chain stops at the first command that fails and leaves `made` false. The CA comes before
  // the two calls of signedBy, which need its key.
  made = Run("openssl req -x509 " + key + " -keyout " + Quoted(folder / "ca.key") + " -out " +
             Quoted(ca) + " -days 2 -subj /CN=Kestrova-test-CA") &&
         Run("openssl req -x509 " + key + " -keyout " + Quoted(folder / "other-ca.key") + " -out " +
             Quoted(otherCa) + " -days 2 -subj /CN=Another-CA") &&
         signedBy("server", "/CN=localhost", "subjectAltName=DNS:localhost,IP:127.0.0.1\n") &&
         signedBy("client", "/CN=bench", "extendedKeyUsage=clientAuth\n");
  for (const auto& path : {ca, serverCert, serverKey, clientCert, clientKey, otherCa}) {
    // After a failed command some files are missing, and setting permissions on a missing path
    // would throw.
    if (std::filesystem::exists(path)) OpenToTheBroker(path);
  }
  OpenToTheBroker(folder);
}

TestBroker::TestBroker(std::filesystem::path folder, const TestBrokerSecurity& security)
    : TestBroker(std::move(folder)) {
  // The other constructor has already run and moved the parameter into folder_, so the body must
  // use the member. port_ is chosen by then too, and stays the open listener's port.
  const std::filesystem::path passwords = folder_ / "passwords";
  Run("mosquitto_passwd -c -b " + Quoted(passwords) + " '" + security.user + "' '" +
      security.password + "'");
  OpenToTheBroker(folder_);
  if (std::filesystem::exists(passwords)) OpenToTheBroker(passwords);
  passwordPort_ = FreeLoopbackPort();
  // Opening truncates the plain config that the other constructor wrote. Order counts in the new
  // one: per_listener_settings stands ahead of the access options, and options after a "listener"
  // line belong to that listener.
  std::ofstream config(folder_ / "broker.conf");
  // The open listener stays open to the test's subscribers; the others want a password.
  config << "per_listener_settings true\n"
         << CommonOptions() << "listener " << port_ << " 127.0.0.1\n"
         << "allow_anonymous true\n"
         << "listener " << passwordPort_ << " 127.0.0.1\n"
         << "allow_anonymous false\n"
         << "password_file " << passwords.string() << "\n";
  if (const TestCertificates* certificates = security.certificates) {
    tlsPort_ = FreeLoopbackPort();
    clientCertificatePort_ = FreeLoopbackPort();
    // Both TLS listeners ask for the password; they differ only in whether a client certificate is
    // required. Without certificates this block is skipped and both ports stay 0.
    for (const int port : {tlsPort_, clientCertificatePort_}) {
      config << "listener " << port << " 127.0.0.1\n"
             << "allow_anonymous false\n"
             << "password_file " << passwords.string() << "\n"
             << "cafile " << certificates->ca.string() << "\n"
             << "certfile " << certificates->serverCert.string() << "\n"
             << "keyfile " << certificates->serverKey.string() << "\n"
             << "require_certificate " << (port == clientCertificatePort_ ? "true" : "false")
             << "\n";
    }
  }
}

TestBroker::~TestBroker() {
  if (pid_ <= 0) return;
  // A paused broker would not act on SIGTERM until continued, and the wait in Reap would then not
  // end.
  kill(pid_, SIGCONT);
  kill(pid_, SIGTERM);
  Reap(pid_);
}

bool TestBroker::Start() {
  if (pid_ > 0) return true;
  // The log goes to a file this process opens: the broker, started as root, gives up root
  // before it would open a log file of its own in this folder. Standard error is unbuffered.
  const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The broker logs to standard error, which is the log file here. That file is opened for
  // appending, so the log and its counts carry on across Kill and Start.
  pid_ = Spawn({kBrokerProgram, "-c", (folder_ / "broker.conf").string()}, devNull, log);
  close(devNull);
  close(log);
  // Running once it takes a TCP connection on its port; ready for counting once that probe is
  // in its log.
  const int logged = TcpConnections();
  // Two waits of up to five seconds each. `logged` is read before the first probe, so lines from
  // an earlier run do not count: with 7 connections logged, Start waits for the 8th.
  return WaitUntil(
             [this] {
               const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
               const sockaddr_in address = Loopback(port_);
               const bool up =
                   connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
               close(probe);
               return up;
             },
             std::chrono::seconds(5)) &&
         WaitUntil([&] { return TcpConnections() > logged; }, std::chrono::seconds(5));
}

void TestBroker::Kill() {
  // The guard matters: kill with a pid of -1 would signal every process this user may signal.
  // SIGKILL also ends a paused broker, so no SIGCONT is needed, and resetting pid_ lets Start run
  // again.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Reap(pid_);
  pid_ = -1;
}

void TestBroker::Pause() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void TestBroker::Resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

// The lines are split at "\n" and so cannot contain one; passing it as the excluded text excludes
// nothing.
int TestBroker::TcpConnections() const { return CountLogLines("New connection from", "\n"); }

int TestBroker::ClientsConnected() const {
  // Subscribers are told apart by client id alone, so a client under test must not use an id that
  // begins with the subscriber prefix.
  return CountLogLines("New client connected from", std::string(" as ") + kSubscriberIdPrefix);
}

int TestBroker::CountLogLines(const std::string& containing, const std::string& without) const {
  std::istringstream lines(LogText());
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(containing) != std::string::npos && line.find(without) == std::string::npos) {
      ++count;
    }
  }
  return count;
}

std::string TestBroker::LogText() const {
  std::ifstream file(log_);
  std::stringstream text;
  // Before the first Start there is no file; the text is then empty and the counts are 0.
  text << file.rdbuf();
  return text.str();
}

TestSubscriber::TestSubscriber(int port, std::string filter) : filter_(std::move(filter)) {
  mosquitto_lib_init();
  // The pid and a running number make each id unique, such as "test-subscriber-4242-1". A broker
  // drops an existing client when another connects with the same id.
  static std::atomic<int> made{0};
  const std::string id =
      kSubscriberIdPrefix + std::to_string(getpid()) + "-" + std::to_string(++made);
  client_ = mosquitto_new(id.c_str(), true, this);
  // The callbacks are set before the network thread starts, so that no early event is missed.
  mosquitto_connect_callback_set(client_, &TestSubscriber::OnConnect);
  mosquitto_subscribe_callback_set(client_, &TestSubscriber::OnSubscribe);
  mosquitto_message_callback_set(
      client_, [](mosquitto*, void* self, const mosquitto_message* message) {
        auto* subscriber = static_cast<TestSubscriber*>(self);
        // Topic and payload are copied because the library frees the message after the callback.
        // The copy is finished before the lock is taken, which keeps the lock short.
        ReceivedMessage received{message->topic,
                                 std::string(static_cast<const char*>(message->payload),
                                             static_cast<std::size_t>(message->payloadlen)),
                                 message->retain, Clock::now()};
        std::lock_guard lock(subscriber->mutex_);
        subscriber->messages_.push_back(std::move(received));
      });
  mosquitto_reconnect_delay_set(client_, 1, 1, false);
  // Does not wait for the connection: the thread started next completes it, and tries again after
  // one second when the broker is away.
  mosquitto_connect_async(client_, "127.0.0.1", port, 30);
  mosquitto_loop_start(client_);
}

TestSubscriber::~TestSubscriber() {
  mosquitto_disconnect(client_);
  // The thread must have stopped before the client is destroyed and before the mutex and the
  // messages it uses go.
  mosquitto_loop_stop(client_, true);
  mosquitto_destroy(client_);
}

void TestSubscriber::OnConnect(mosquitto* client, void* self, int rc) {
  if (rc != 0) return;
  // The session is a clean one, so the broker forgets the subscription when the connection ends;
  // subscribing here renews it after each successful connection.
  mosquitto_subscribe(client, nullptr, static_cast<TestSubscriber*>(self)->filter_.c_str(), 1);
}

void TestSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto* subscriber = static_cast<TestSubscriber*>(self);
  std::lock_guard lock(subscriber->mutex_);
  // Stays true once set, through a lost connection and through Clear. After a broker restart
  // WaitSubscribed therefore returns at once and says nothing about the new subscription.
  subscriber->subscribed_ = true;
}

bool TestSubscriber::WaitSubscribed(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [this] {
        std::lock_guard lock(mutex_);
        return subscribed_;
      },
      timeout);
}

std::vector<ReceivedMessage> TestSubscriber::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<ReceivedMessage> TestSubscriber::MessagesOn(const std::string& topic) const {
  std::vector<ReceivedMessage> found;
  // Messages() returns a copy, so moving elements out of it leaves the stored list whole. Topics
  // are compared exactly, without wildcards.
  for (ReceivedMessage& message : Messages()) {
    if (message.topic == topic) found.push_back(std::move(message));
  }
  return found;
}

std::optional<std::string> TestSubscriber::Latest(const std::string& topic) const {
  const std::vector<ReceivedMessage> found = MessagesOn(topic);
  if (found.empty()) return std::nullopt;
  return found.back().payload;
}

bool TestSubscriber::WaitForLatest(const std::string& topic, const std::string& payload,
                                   std::chrono::milliseconds timeout) const {
  // A topic with no message does not equal even an empty payload. Only the newest payload is seen
  // at each poll, so a value replaced between two polls is missed.
  return WaitUntil([&] { return Latest(topic) == payload; }, timeout);
}

void TestSubscriber::Clear() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

SilentListener::SilentListener(bool dropSyns) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in any = Loopback(0);
  // On failure port_ stays 0, and the destructor still closes what was opened.
  if (bind(listener_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return;
  // A queue of one: the filler's connection fills it. Without the filler, room for many.
  if (listen(listener_, dropSyns ? 0 : 64) != 0) return;
  port_ = BoundPort(listener_);
  if (!dropSyns) return;
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port_);
  // The kernel completes this handshake without an accept, so the blocking connect returns and
  // leaves the queue full.
  connect(filler_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

SilentListener::~SilentListener() {
  if (filler_ >= 0) close(filler_);
  if (listener_ >= 0) close(listener_);
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  pid_ = Spawn(arguments, pipeFds[1]);
  // With this process's copy of the write end closed, the child's exit shows up as end of output
  // in WaitForLine.
  close(pipeFds[1]);
  output_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
  Kill(SIGKILL);
  if (output_ >= 0) close(output_);
}

bool ChildProcess::WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
  const Clock::time_point end = Clock::now() + timeout;
  while (true) {
    // The search starts at the beginning of everything read so far, and nothing is discarded, so a
    // line that came earlier is found again. Only lines ended by "\n" count: "rea" followed by
    // "dy\n" matches "ready" after the second read.
    for (std::size_t start = 0, stop; (stop = buffered_.find('\n', start)) != std::string::npos;
         start = stop + 1) {
      if (buffered_.compare(start, stop - start, line) == 0) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{output_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[256];
    const ssize_t got = read(output_, chunk, sizeof chunk);
    // End of output gives false at once instead of waiting out the timeout.
    if (got <= 0) return false;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

void ChildProcess::Kill(int signal) {
  if (pid_ <= 0) return;
  // The signal has to end the child, since Reap waits for that. Output already in the pipe can
  // still be read afterwards.
  kill(pid_, signal);
  Reap(pid_);
  pid_ = -1;
}

}  // namespace kestrova::testing
