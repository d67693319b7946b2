/*
 * Holds frames to the wall clock through one offset, wall minus virtual time, which the first
 * WaitUntil after a start or Restart sets without waiting.
 */
#include "host/realtime/pacer.h"

namespace host {

WallClock& WallClock::System() {
  static WallClock clock;
  return clock;
}

void Pacer::WaitUntil(uint64_t t_ns) {
  const uint64_t now = clock_.NowNs();
  if (!started_.load(std::memory_order_relaxed)) {
    // Stored before started_, so a thread that sees started() true also reads this offset.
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
    // A frame 60 ms late moves the offset by 60 ms.
    offset_ns_.store(static_cast<int64_t>(now - t_ns), std::memory_order_release);
  }
}

uint64_t Pacer::VirtualNow() const {
  if (!started()) return 0;
  const int64_t v = static_cast<int64_t>(clock_.NowNs()) - offset_ns();
  return v < 0 ? 0 : static_cast<uint64_t>(v);
}

}  // namespace host
