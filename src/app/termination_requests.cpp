// The system asking the program to end is handled as closing the main window is: on POSIX the
// signal's handler writes a byte into a pipe the event loop watches; on Windows the session's
// end arrives as Qt's request to commit data.
#include "app/termination_requests.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace kestrova {

namespace {

#ifdef Q_OS_UNIX
int requestPipe[2] = {-1, -1};

// Only what is safe in a signal handler: one write, errno kept.
void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(requestPipe[1], &byte, 1);
  errno = saved;
}
#endif

}  // namespace

TerminationRequests::TerminationRequests(std::function<void()> end, QObject* parent)
    : QObject(parent), end_(std::move(end)) {
#ifdef Q_OS_UNIX
  if (requestPipe[0] < 0 && ::pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(requestPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationRequests::Requested);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
#endif
  // The end of the session (on Windows the only such request a windowed program gets).
  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { Requested(); });
  }
}

TerminationRequests::~TerminationRequests() {
#ifdef Q_OS_UNIX
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
#endif
}

void TerminationRequests::Requested() {
#ifdef Q_OS_UNIX
  char bytes[16];
  while (::read(requestPipe[0], bytes, sizeof bytes) > 0) {
  }
#endif
  if (end_) end_();
}

}  // namespace kestrova
