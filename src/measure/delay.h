// A wait of a given number of milliseconds on the steady clock, in 1 ms sleeps.
// It serves no window events: whatever arrives meanwhile waits.
#pragma once

namespace kestrova {

void Delay(double milliseconds);

}  // namespace kestrova
