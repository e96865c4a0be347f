// How long Delay(5) lasts, the loop's wait on every pass, and how long one 1 ms sleep lasts
// before and after Delay has asked for the finer system timer. Figures only.
// Usage: delay_bench [CALLS]   (default 3000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "measure/delay.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double median = 0.0;
  double p99 = 0.0;
  double longest = 0.0;
};

template <typename Wait>
Figures Time(int calls, Wait wait) {
  std::vector<double> milliseconds;
  milliseconds.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    const Clock::time_point start = Clock::now();
    wait();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  const auto at = [&](double share) {
    return milliseconds[static_cast<std::size_t>(share * static_cast<double>(calls - 1))];
  };
  return {at(0.5), at(0.99), milliseconds.back()};
}

void Print(const char* what, int calls, const Figures& figures) {
  std::printf("%-34s %6d calls  median %7.3f ms  99th percentile %7.3f ms  longest %7.3f ms\n",
              what, calls, figures.median, figures.p99, figures.longest);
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
  Print("1 ms sleep, after Delay", sleeps, Time(sleeps, sleepOneMillisecond));
  return 0;
}
