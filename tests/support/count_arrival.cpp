// The meter sending one count through the port the program holds open, and the program taking
// it in, for tests of what is done with a real reading.
#include "support/count_arrival.h"

#include <chrono>
#include <string>

#include <QTest>

#include "base/meter_state.h"
#include "support/pseudo_terminal.h"

namespace kestrova::testing {

bool CountArrives(PseudoTerminal& meter, const MeterState& state, int count) {
  const std::chrono::steady_clock::time_point before = state.LastCountTime;
  if (!meter.Write("\r\n" + std::to_string(count) + " \r\n")) return false;
  for (int wait = 0; wait < 200 && state.LastCountTime == before; ++wait) QTest::qWait(10);
  return state.LastCountTime != before && state.LastRawReading == static_cast<float>(count);
}

}  // namespace kestrova::testing
