// A wait of a given number of milliseconds on the steady clock, never shorter than asked; it
// serves no window events: whatever arrives meanwhile waits.
#pragma once

namespace kestrova {

// One sleep to the deadline where the system's timer is fine (Linux; Windows once the first call
// has asked for the finer system timer, kept for the rest of the run), else 1 ms sleeps.
void Delay(double milliseconds);

}  // namespace kestrova
