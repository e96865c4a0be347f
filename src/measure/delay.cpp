// A wait of a given number of milliseconds on the steady clock, in 1 ms sleeps, so that it ends
// close to the asked time without spinning the processor.
#include "measure/delay.h"

#include <chrono>
#include <thread>

namespace kestrova {

void Delay(double milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // Sleep first, test afterwards: even a wait of 0 (or a NaN) sleeps once.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    if (!(elapsed.count() < milliseconds)) return;
  }
}

}  // namespace kestrova
