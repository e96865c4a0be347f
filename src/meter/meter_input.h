// ParseChars of the main window: feeds received text to the meter parser, stores what it
// accepts in LastRawReading and reports a parser failure in a message box.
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

  const MeterParser& Parser() const { return parser_; }

 private:
  void ParseOnePiece(const QByteArray& piece);

  AppContext& context_;
  MeterParser parser_;
  std::deque<QByteArray> waiting_;
  bool parsing_ = false;
};

}  // namespace kestrova
