#include "host/realtime/pacer.h"

#include <cerrno>
#include <ctime>

namespace host {

uint64_t WallClock::NowNs() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(ts.tv_nsec);
}

void WallClock::SleepUntilNs(uint64_t t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(t / 1'000'000'000u);
  ts.tv_nsec = static_cast<long>(t % 1'000'000'000u);
  // An absolute deadline: a signal that interrupts the sleep does not lengthen it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

WallClock& WallClock::System() {
  static WallClock clock;
  return clock;
}

void Pacer::WaitUntil(uint64_t t_ns) {
  const uint64_t now = clock_.NowNs();
  if (!started_.load(std::memory_order_relaxed)) {
    offset_ns_.store(static_cast<int64_t>(now - t_ns), std::memory_order_release);
    started_.store(true, std::memory_order_release);
    return;
  }
  const uint64_t deadline = static_cast<uint64_t>(offset_ns_.load(std::memory_order_relaxed) + static_cast<int64_t>(t_ns));
  if (now < deadline) {
    clock_.SleepUntilNs(deadline);
  } else if (now - deadline > slack_ns_) {
    ++slips_;
    slipped_ns_ += now - deadline;
    offset_ns_.store(static_cast<int64_t>(now - t_ns), std::memory_order_release);
  }
}

uint64_t Pacer::VirtualNow() const {
  if (!started()) return 0;
  const int64_t v = static_cast<int64_t>(clock_.NowNs()) - offset_ns();
  return v < 0 ? 0 : static_cast<uint64_t>(v);
}

}  // namespace host
