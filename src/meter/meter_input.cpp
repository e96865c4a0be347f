// ParseChars of the main window: feeds each received piece of text to the meter parser, keeps
// the last count it accepts in LastRawReading and reports a parser failure in a message box.
#include "meter/meter_input.h"

#include <string_view>

#include "base/error_report.h"
#include "ui/app_context.h"
#include "ui/qt_text.h"

namespace kestrova {

namespace {

// A storm of repeats is logged one line a second, with the count of those in between.
constexpr std::chrono::seconds kLogLineInterval{1};

}  // namespace

MeterInput::MeterInput(AppContext& context) : context_(context) {}

void MeterInput::ParseChars(const QByteArray& piece) {
  if (piece.isEmpty()) return;
  // A message box serves events, so a receive event can call in again while one is shown.
  // Its piece waits; pieces stay apart, since a failure skips only the rest of its own piece.
  if (parsing_ && waitingBytes_ + static_cast<std::size_t>(piece.size()) > kMaxWaitingBytes) {
    return;
  }
  waiting_.push_back(piece);
  waitingBytes_ += static_cast<std::size_t>(piece.size());
  if (parsing_) return;
  parsing_ = true;
  while (!waiting_.empty()) {
    const QByteArray next = std::move(waiting_.front());
    waiting_.pop_front();
    waitingBytes_ -= static_cast<std::size_t>(next.size());
    ParseOnePiece(next);
  }
  parsing_ = false;
}

void MeterInput::ParseOnePiece(const QByteArray& piece) {
  const ParseOutcome outcome = parser_.ParseChars(
      std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
  if (outcome.lastAccepted) {
    context_.state.LastRawReading = *outcome.lastAccepted;
    context_.state.LastCountTime = clock();
  }
  if (!outcome.failure) return;
  const ParseFailure& failure = *outcome.failure;
  ReportFailure(ToQString(FormatErrorReport(failure.number, failure.description, failure.step,
                                            "in procedure ParseChars of Form Form1")));
}

void MeterInput::ReportFailure(const QString& text) {
  const Clock::time_point now = clock();
  if (logMessage && lastFailure_ && lastFailure_->text == text &&
      now - lastFailure_->reportedAt < kRepeatWindow) {
    LastFailure& last = *lastFailure_;
    last.reportedAt = now;
    ++last.repeatsNotLogged;
    if (now - last.loggedAt < kLogLineInterval) return;
    QString line = text;
    if (last.repeatsNotLogged > 1) {
      line += QStringLiteral(" (%1 times since the last line)").arg(last.repeatsNotLogged);
    }
    last.loggedAt = now;
    last.repeatsNotLogged = 0;
    logMessage(line);
    return;
  }
  context_.prompter.ShowMessage(text, PromptButtons::Ok, PromptIcon::None);
  // Counted from the box's closing: the user has only just seen it.
  const Clock::time_point closed = clock();
  lastFailure_ = LastFailure{text, closed, closed - kLogLineInterval, 0};
}

}  // namespace kestrova
