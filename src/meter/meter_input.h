// ParseChars of the main window: feeds each received piece of text to the meter parser, keeps
// the last count it accepts in LastRawReading and reports a parser failure in a message box.
#pragma once

#include <deque>

#include <QByteArray>

#include "meter/meter_parser.h"

namespace kestrova {

class AppContext;

class MeterInput final {
 public:
  explicit MeterInput(AppContext& context);

  // One received piece. Text arriving while a failure message is shown waits and is parsed
  // after it, piece by piece in order; the parser is never re-entered.
  void ParseChars(const QByteArray& piece);

 private:
  void ParseOnePiece(const QByteArray& piece);

  AppContext& context_;
  MeterParser parser_;
  std::deque<QByteArray> waiting_;
  bool parsing_ = false;
};

}  // namespace kestrova
