// Real-time pacing on the virtual clock.
//
// Invariants:
// - A frame at virtual time t is released when the wall clock reaches origin + t, never
//   before. The origin is fixed at the first frame, so the deadlines do not drift however
//   long a run lasts (the monotonic clock and integer nanoseconds, no accumulated sleeps).
// - When the host falls behind by more than the slack (a slow machine, a stalled process),
//   the origin moves by the time lost: the show slows down and none of its work is dropped,
//   and it never runs faster than the wall clock afterwards to make the time up. Lateness
//   within the slack is taken back by the next frames' deadlines.
// - At a speed other than the show's own, virtual time runs that many times as fast as the
//   wall clock: a frame at t is released at origin + t / speed. The speed is a power of two
//   from 1/4 to 4, so the mapping stays exact in integer nanoseconds; a new speed takes
//   effect with a new origin (it restarts the pacer).
// - offset_ns() (the origin: wall time less the virtual time scaled to the wall clock) and
//   the speed may be read from any thread, for the audio thread that must follow the same
//   mapping.
#pragma once

#include <atomic>
#include <cstdint>

namespace host {

class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual uint64_t NowNs() const;         // monotonic
  virtual void SleepUntilNs(uint64_t t);  // returns at or after t
  // The process's monotonic clock.
  static WallClock& System();
};

class Pacer {
 public:
  static constexpr uint64_t kDefaultSlackNs = 40'000'000;

  explicit Pacer(WallClock& clock = WallClock::System(), uint64_t slack_ns = kDefaultSlackNs)
      : clock_(clock), slack_ns_(slack_ns) {}

  // Waits until the wall clock reaches virtual time t_ns (non-decreasing from call to call).
  void WaitUntil(uint64_t t_ns);

  // The run's time jumped (a seek, a pause): the next frame fixes the origin anew.
  void Restart() { started_.store(false, std::memory_order_release); }

  // Quarters of the show's own speed: 1, 2, 4 (its own), 8 or 16. From the next frame on.
  static constexpr int kNormalQuarters = 4;
  void SetSpeed(int quarters) {
    quarters_.store(quarters, std::memory_order_release);
    Restart();
  }
  int speed_quarters() const { return quarters_.load(std::memory_order_acquire); }

  bool started() const { return started_.load(std::memory_order_acquire); }
  int64_t offset_ns() const { return offset_ns_.load(std::memory_order_acquire); }
  // The virtual time the wall clock stands at now (0 before the first frame).
  uint64_t VirtualNow() const;
  // How often the origin moved because the host fell behind, and by how much in all.
  uint64_t slips() const { return slips_; }
  uint64_t slipped_ns() const { return slipped_ns_; }

 private:
  WallClock& clock_;
  uint64_t slack_ns_;
  std::atomic<bool> started_{false};
  std::atomic<int64_t> offset_ns_{0};
  std::atomic<int> quarters_{kNormalQuarters};
  uint64_t slips_ = 0;
  uint64_t slipped_ns_ = 0;
};

}  // namespace host
