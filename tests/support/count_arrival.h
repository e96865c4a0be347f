// The meter sending one count through the port the program holds open, and the program taking
// it in, for tests of what is done with a real reading.
#pragma once

namespace kestrova {
struct MeterState;
}

namespace kestrova::testing {

class PseudoTerminal;

// Writes `count` as the meter sends it and serves events until the parser has taken it (the
// count's stamp changed); false when it has not within two seconds.
bool CountArrives(PseudoTerminal& meter, const MeterState& state, int count);

}  // namespace kestrova::testing
