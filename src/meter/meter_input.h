// ParseChars of the main window: feeds each received piece of text to the meter parser, keeps
// the last count it accepts in LastRawReading and reports a parser failure in a message box.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

#include "meter/meter_parser.h"

namespace kestrova {

class AppContext;

class MeterInput final {
 public:
  using Clock = std::chrono::steady_clock;

  // At most this much text waits while a failure message is shown; what the meter sends
  // beyond it meanwhile is dropped.
  static constexpr std::size_t kMaxWaitingBytes = 64 * 1024;
  // The same failure again within this time of its last report goes to the message log, so a
  // meter repeating a bad line does not bring one modal box after another.
  static constexpr std::chrono::seconds kRepeatWindow{5};

  explicit MeterInput(AppContext& context);

  // One received piece. Text arriving while a failure message is shown waits and is parsed
  // after it, piece by piece in order; the parser is never re-entered.
  void ParseChars(const QByteArray& piece);

  // Where repeated failures are logged (the message log window, which stamps the time);
  // without it, every failure brings its box.
  std::function<void(const QString& line)> logMessage;
  // The clock the repeats are judged by; tests set their own.
  std::function<Clock::time_point()> clock = [] { return Clock::now(); };

  std::size_t WaitingBytes() const { return waitingBytes_; }

 private:
  void ParseOnePiece(const QByteArray& piece);
  void ReportFailure(const QString& text);

  AppContext& context_;
  MeterParser parser_;
  std::deque<QByteArray> waiting_;
  std::size_t waitingBytes_ = 0;
  bool parsing_ = false;

  // The failure reported last, and when: the box closing, or the last repeat.
  struct LastFailure {
    QString text;
    Clock::time_point reportedAt;
    Clock::time_point loggedAt;
    int repeatsNotLogged = 0;
  };
  std::optional<LastFailure> lastFailure_;
};

}  // namespace kestrova
