// ParseChars of the main window: feeds each received piece of text to the meter parser, keeps
// the last count it accepts in LastRawReading and reports a parser failure in a message box.
#include "meter/meter_input.h"

#include <string_view>

#include "app/app_context.h"
#include "app/error_report.h"
#include "app/qt_text.h"

namespace kestrova {

MeterInput::MeterInput(AppContext& context) : context_(context) {}

void MeterInput::ParseChars(const QByteArray& piece) {
  if (piece.isEmpty()) return;
  // A message box serves events, so a receive event can call in again while one is shown.
  // Its piece waits; pieces stay apart, since a failure skips only the rest of its own piece.
  waiting_.push_back(piece);
  if (parsing_) return;
  parsing_ = true;
  while (!waiting_.empty()) {
    const QByteArray next = waiting_.front();
    waiting_.pop_front();
    ParseOnePiece(next);
  }
  parsing_ = false;
}

void MeterInput::ParseOnePiece(const QByteArray& piece) {
  const ParseOutcome outcome = parser_.ParseChars(
      std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
  if (outcome.lastAccepted) context_.state.LastRawReading = *outcome.lastAccepted;
  if (!outcome.failure) return;
  const ParseFailure& failure = *outcome.failure;
  context_.prompter.ShowMessage(
      ToQString(FormatErrorReport(failure.number, failure.description, failure.step,
                                  "in procedure ParseChars of Form Form1")),
      PromptButtons::Ok, PromptIcon::None);
}

}  // namespace kestrova
