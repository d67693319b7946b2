/*
 * Releases each frame by comparing the wall clock with a stored offset plus the frame's scaled
 * virtual time; VirtualNow runs the same mapping backwards.
 */
#include "host/realtime/pacer.h"

namespace host {

WallClock& WallClock::System() {
  static WallClock clock;
  return clock;
}

namespace {

// Virtual time on the wall clock's scale at a speed of quarters / 4, and back.
uint64_t ToWall(uint64_t t_ns, int quarters) {
  return quarters == Pacer::kNormalQuarters ? t_ns : t_ns * Pacer::kNormalQuarters / static_cast<uint64_t>(quarters);
}
uint64_t ToVirtual(uint64_t wall_ns, int quarters) {
  return quarters == Pacer::kNormalQuarters ? wall_ns : wall_ns * static_cast<uint64_t>(quarters) / Pacer::kNormalQuarters;
}

}  // namespace

void Pacer::WaitUntil(uint64_t t_ns) {
  const uint64_t now = clock_.NowNs();
  const uint64_t scaled = ToWall(t_ns, quarters_.load(std::memory_order_relaxed));
  if (!started_.load(std::memory_order_relaxed)) {
    // The subtraction may wrap when the clock reads less than scaled; the cast to signed turns
    // that into a negative offset. As started_ is stored afterwards with release, a thread that
    // sees started() true also sees this offset.
    offset_ns_.store(static_cast<int64_t>(now - scaled), std::memory_order_release);
    started_.store(true, std::memory_order_release);
    return;
  }
  const uint64_t deadline = static_cast<uint64_t>(offset_ns_.load(std::memory_order_relaxed) + static_cast<int64_t>(scaled));
  if (now < deadline) {
    clock_.SleepUntilNs(deadline);
  } else if (now - deadline > slack_ns_) {
    // With the default slack, a frame 50 ms late goes out at once and the offset grows by 50 ms.
    ++slips_;
    slipped_ns_ += now - deadline;
    offset_ns_.store(static_cast<int64_t>(now - scaled), std::memory_order_release);
  }
}

uint64_t Pacer::VirtualNow() const {
  if (!started()) return 0;
  const int64_t v = static_cast<int64_t>(clock_.NowNs()) - offset_ns();
  return v < 0 ? 0 : ToVirtual(static_cast<uint64_t>(v), speed_quarters());
}

}  // namespace host
