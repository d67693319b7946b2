#include "platform/time_of_day.h"

namespace platform {
namespace {

// One tick is 65536 / 1193182 s: tick n starts at n x 65536e9 / 1193182 ns.
constexpr unsigned __int128 kTickNumerator = 65536ull * 1000000000ull;
constexpr unsigned __int128 kTickDenominator = 1193182ull;

}  // namespace

uint64_t TimerTicks::TickStartNs(uint64_t tick) {
  const unsigned __int128 n = tick * kTickNumerator;
  return static_cast<uint64_t>((n + kTickDenominator - 1) / kTickDenominator);
}

void TimerTicks::Advance(uint64_t now_ns) {
  ticks_since_start_ =
      static_cast<uint64_t>(now_ns * kTickDenominator / kTickNumerator);
  next_tick_ns_ = TickStartNs(ticks_since_start_ + 1);
  now_ = FromTicks(static_cast<uint32_t>((start_ticks_ + ticks_since_start_) % kTicksPerDay));
}

void TimerTicks::SetStart(TimeOfDay start) {
  start_ticks_ = TicksFor(start);
  ticks_since_start_ = 0;
  next_tick_ns_ = TickStartNs(1);
  now_ = FromTicks(static_cast<uint32_t>(start_ticks_));
}

TimeOfDay TimerTicks::FromTicks(uint32_t ticks) {
  const uint64_t cs = uint64_t{ticks} * 1000000 / 182065;
  return {static_cast<uint8_t>(cs / 360000), static_cast<uint8_t>(cs / 6000 % 60),
          static_cast<uint8_t>(cs / 100 % 60), static_cast<uint8_t>(cs % 100)};
}

uint32_t TimerTicks::TicksFor(TimeOfDay t) {
  const uint64_t cs = ((t.hours * 60ull + t.minutes) * 60 + t.seconds) * 100 + t.hundredths;
  // The first tick whose time is not earlier than t; the day's last tick reads 23:59:59.85,
  // so later times of day start there.
  const uint64_t ticks = (cs * 182065 + 999999) / 1000000;
  return static_cast<uint32_t>(ticks < kTicksPerDay ? ticks : kTicksPerDay - 1);
}


}  // namespace platform
