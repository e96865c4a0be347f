// A wait of a given number of milliseconds on the steady clock, in 1 ms sleeps.
// It serves no window events: whatever arrives meanwhile waits.
#pragma once

namespace kestrova {

// On Windows the first call asks for the finer system timer and keeps it for the rest of the run.
void Delay(double milliseconds);

}  // namespace kestrova
