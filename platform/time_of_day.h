// The BIOS timer tick and the DOS time of day derived from it.
//
// The tick comes every 65536 / 1193182 s (about 54.9 ms). DOS turns the tick count since
// midnight into hours, minutes, seconds and hundredths as ticks x 100 / 18.2065
// hundredths, so the hundredths value changes on every tick, by 5 or 6.
#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
  uint8_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  bool operator==(const TimeOfDay&) const = default;
};

class TimerTicks {
 public:
  static constexpr uint32_t kTicksPerDay = 0x1800B0;

  // The clock at virtual time 0 reads the first tick at or after this time of day.
  void SetStart(TimeOfDay start);
  // Ticks since midnight at virtual time now_ns.
  uint32_t TicksAt(uint64_t now_ns) {
    if (now_ns >= next_tick_ns_) [[unlikely]] Advance(now_ns);
    return static_cast<uint32_t>((start_ticks_ + ticks_since_start_) % kTicksPerDay);
  }
  TimeOfDay At(uint64_t now_ns) {
    if (now_ns >= next_tick_ns_) [[unlikely]] Advance(now_ns);
    return now_;
  }

  // Virtual time at which the next tick after the last reading begins.
  uint64_t NextTickNs() const { return next_tick_ns_; }
  static uint64_t TickStartNs(uint64_t tick);  // virtual time at which tick n begins
  static TimeOfDay FromTicks(uint32_t ticks);
  static uint32_t TicksFor(TimeOfDay t);

 private:
  void Advance(uint64_t now_ns);
  uint64_t start_ticks_ = 0;
  uint64_t ticks_since_start_ = 0;
  uint64_t next_tick_ns_ = TickStartNs(1);
  TimeOfDay now_;
};

}  // namespace platform
