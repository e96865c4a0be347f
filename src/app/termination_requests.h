// The system asking the program to end (SIGTERM, SIGINT or SIGHUP: a logout, a shutdown, Ctrl+C
// in a terminal; on Windows the end of the session) is handled as closing the main window is.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace kestrova {

class TerminationRequests final : public QObject {
  Q_OBJECT
 public:
  // `end` runs on the user-interface thread, from whatever event loop runs, at the request.
  // One object per program: the signals' handlers are the process's own.
  explicit TerminationRequests(std::function<void()> end, QObject* parent = nullptr);
  ~TerminationRequests() override;

 private:
  void Requested();

  std::function<void()> end_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kestrova
