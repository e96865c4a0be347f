// A wait of a given number of milliseconds on the steady clock that ends close to the asked time
// without spinning the processor: one sleep to the deadline where the system's timer is fine,
// 1 ms sleeps where it is coarse.
#include "measure/delay.h"

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <timeapi.h>
#elif defined(__linux__)
#include <sys/prctl.h>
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
  bool Fine() const { return period_ != 0; }

 private:
  UINT period_ = 0;
};

// Whether one sleep to the deadline ends close to it: where the timer is coarse, each of a run
// of 1 ms sleeps ends on a tick instead.
bool UseFineSystemTimer() {
  static const FineSystemTimer timer;
  return timer.Fine();
}
#else
// Linux sleeps to the microsecond, but lets a sleep run on by the thread's timer slack (50 us
// by default) to gather wake-ups; the waiting thread asks for none.
bool UseFineSystemTimer() {
#ifdef __linux__
  thread_local const bool slackSet = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  static_cast<void>(slackSet);
#endif
  return true;
}
#endif

}  // namespace

void Delay(double milliseconds) {
  using Clock = std::chrono::steady_clock;
  const bool fine = UseFineSystemTimer();
  const Clock::time_point start = Clock::now();
  if (fine && milliseconds > 0.0) {
    // One wake-up: a sleep to the deadline, again only if it ended early. (A day is the
    // longest wait there is; longer would overflow the clock's count.)
    constexpr double kLongestMilliseconds = 24.0 * 3600.0 * 1000.0;
    const Clock::time_point deadline =
        start + std::chrono::ceil<Clock::duration>(std::chrono::duration<double, std::milli>(
                    milliseconds < kLongestMilliseconds ? milliseconds : kLongestMilliseconds));
#ifdef _WIN32
    // Windows sleeps whole milliseconds: rounded up, so that the wait never ends early and no
    // remainder under a millisecond becomes a zero sleep, which would spin.
    for (Clock::duration left = deadline - Clock::now(); left > Clock::duration::zero();
         left = deadline - Clock::now()) {
      ::Sleep(static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
    }
#else
    while (Clock::now() < deadline) std::this_thread::sleep_until(deadline);
#endif
    return;
  }
  // Sleep first, test afterwards: even a wait of 0 (or a NaN) sleeps once.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    if (!(elapsed.count() < milliseconds)) return;
  }
}

}  // namespace kestrova
