// A wait of a given number of milliseconds on the steady clock, in 1 ms sleeps, so that it ends
// close to the asked time without spinning the processor.
#include "measure/delay.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <timeapi.h>
#endif

namespace kestrova {

namespace {

#ifdef _WIN32
// Windows ends a sleep on its system tick, about 15.6 ms unless a program asks for a finer one,
// so each 1 ms sleep would last a whole tick. The finest period the multimedia timer offers
// (1 ms on every current PC) is asked for at the first wait and kept until the program ends.
class FineSystemTimer final {
 public:
  FineSystemTimer() {
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return;
    const UINT period = caps.wPeriodMin > 1 ? caps.wPeriodMin : 1;
    if (timeBeginPeriod(period) == TIMERR_NOERROR) period_ = period;
  }
  FineSystemTimer(const FineSystemTimer&) = delete;
  FineSystemTimer& operator=(const FineSystemTimer&) = delete;
  ~FineSystemTimer() {
    if (period_ != 0) timeEndPeriod(period_);
  }

 private:
  UINT period_ = 0;
};

void UseFineSystemTimer() { static const FineSystemTimer timer; }
#else
void UseFineSystemTimer() {}
#endif

}  // namespace

void Delay(double milliseconds) {
  UseFineSystemTimer();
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
