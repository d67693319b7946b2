#include <windows.h>
#include <timeapi.h>

#include <chrono>
#include <thread>

#include "host/realtime/pacer.h"

namespace host {

uint64_t WallClock::NowNs() const {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void WallClock::SleepUntilNs(uint64_t t) {
  // Windows sleeps in steps of its timer's period, 15.6 ms unless asked for 1 ms: a frame
  // lasts 14.3 ms.
  static const bool fine_sleeps = timeBeginPeriod(1) == TIMERR_NOERROR;
  (void)fine_sleeps;
  std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(t)));
}

}  // namespace host
