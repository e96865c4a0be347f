// How long Delay(5) lasts, the loop's wait on every pass, against a wait of 1 ms sleeps to the
// same time (the form Delay keeps where the system's timer is coarse), with the wake-ups each
// takes; and how long one 1 ms sleep lasts before and after Delay has asked for the finer
// system timer. Figures only.
// Usage: delay_bench [CALLS]   (default 3000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include "measure/delay.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double median = 0.0;
  double p99 = 0.0;
  double longest = 0.0;
  double wakeUps = -1.0;        // per call, where the system counts them
  double processorShare = 0.0;  // of one core, over the calls
};

// The processor time this process has used, user and system, in seconds.
double ProcessorSeconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  const auto seconds = [](const FILETIME& time) {
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime) *
           1e-7;
  };
  return seconds(kernel) + seconds(user);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
#endif
}

// The times this thread has given up the processor of its own accord: a sleep's wake-ups.
long VoluntarySwitches() {
#if defined(__linux__)
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) return usage.ru_nvcsw;
#endif
  return -1;
}

// The wait of 1 ms sleeps: sleep first, test afterwards.
void OneMillisecondSleepsFor(double milliseconds) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!(std::chrono::duration<double, std::milli>(Clock::now() - start).count() < milliseconds)) {
      return;
    }
  }
}

template <typename Wait>
Figures Time(int calls, Wait wait) {
  std::vector<double> milliseconds;
  milliseconds.reserve(static_cast<std::size_t>(calls));
  const long switchesBefore = VoluntarySwitches();
  const double processorBefore = ProcessorSeconds();
  const Clock::time_point began = Clock::now();
  for (int i = 0; i < calls; ++i) {
    const Clock::time_point start = Clock::now();
    wait();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  const auto at = [&](double share) {
    return milliseconds[static_cast<std::size_t>(share * static_cast<double>(calls - 1))];
  };
  const double processor = ProcessorSeconds() - processorBefore;
  const double wall = std::chrono::duration<double>(Clock::now() - began).count();
  const long switches = VoluntarySwitches() - switchesBefore;
  return {at(0.5), at(0.99), milliseconds.back(),
          switchesBefore < 0 ? -1.0 : static_cast<double>(switches) / calls,
          wall > 0.0 ? processor / wall : 0.0};
}

void Print(const char* what, int calls, const Figures& figures) {
  std::printf("%-34s %6d calls  median %7.3f ms  99th percentile %7.3f ms  longest %7.3f ms", what,
              calls, figures.median, figures.p99, figures.longest);
  std::printf("  processor %.2f %%", 100.0 * figures.processorShare);
  if (figures.wakeUps >= 0) std::printf("  %.1f wake-ups a call", figures.wakeUps);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3000;
  const int sleeps = std::min(calls, 200);
  const auto sleepOneMillisecond = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  Print("1 ms sleep, before any Delay", sleeps, Time(sleeps, sleepOneMillisecond));
  Print("Delay(5)", calls, Time(calls, [] { kestrova::Delay(5); }));
  Print("1 ms sleeps to 5 ms", calls, Time(calls, [] { OneMillisecondSleepsFor(5); }));
  Print("1 ms sleep, after Delay", sleeps, Time(sleeps, sleepOneMillisecond));
  return 0;
}
