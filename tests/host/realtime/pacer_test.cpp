// Pacing on the virtual clock against a clock that the test moves.
#include <gtest/gtest.h>

#include "host/realtime/pacer.h"

namespace {

// A wall clock whose sleeps move it to their deadline; work between frames is added by hand.
class FakeClock : public host::WallClock {
 public:
  uint64_t NowNs() const override { return now; }
  void SleepUntilNs(uint64_t t) override {
    ++sleeps;
    if (t > now) now = t;
  }
  uint64_t now = 5'000'000'000;
  int sleeps = 0;
};

constexpr uint64_t kFrameNs = 14'268'432;  // one frame of mode 13h, near enough

TEST(Pacer, FramesAreReleasedAtTheirTimeAndNeverBeforeOverHours) {
  FakeClock clock;
  host::Pacer pacer(clock);
  pacer.WaitUntil(3 * kFrameNs);  // the first frame fixes the origin
  const uint64_t origin = clock.now - 3 * kFrameNs;
  // Ten hours of frames with a little uneven work between them.
  const uint64_t frames = 10ull * 3600 * 1'000'000'000 / kFrameNs;
  for (uint64_t f = 4; f < frames; ++f) {
    clock.now += (f * 7919) % 3'000'000;
    pacer.WaitUntil(f * kFrameNs);
    ASSERT_EQ(clock.now, origin + f * kFrameNs) << "frame " << f;
  }
  EXPECT_EQ(pacer.slips(), 0u);
  EXPECT_EQ(pacer.offset_ns(), static_cast<int64_t>(origin));
}

TEST(Pacer, FallingBehindSlowsTheShowAndNeverRushesToCatchUp) {
  FakeClock clock;
  host::Pacer pacer(clock);
  pacer.WaitUntil(0);
  const uint64_t start = clock.now;
  // A stall of half a second before frame 10.
  for (uint64_t f = 1; f < 10; ++f) pacer.WaitUntil(f * kFrameNs);
  clock.now += 500'000'000;
  pacer.WaitUntil(10 * kFrameNs);
  EXPECT_EQ(pacer.slips(), 1u);
  const uint64_t resumed = clock.now;
  // From there on frames are a frame apart again: the lost time is not made up.
  for (uint64_t f = 11; f < 20; ++f) {
    pacer.WaitUntil(f * kFrameNs);
    EXPECT_EQ(clock.now, resumed + (f - 10) * kFrameNs);
  }
  EXPECT_GT(clock.now, start + 19 * kFrameNs + 400'000'000);
}

TEST(Pacer, LatenessWithinTheSlackIsTakenBackWithoutRunningAhead) {
  FakeClock clock;
  host::Pacer pacer(clock, 40'000'000);
  pacer.WaitUntil(0);
  const uint64_t origin = clock.now;
  pacer.WaitUntil(kFrameNs);
  clock.now += 20'000'000;  // a late wake-up of 20 ms
  pacer.WaitUntil(2 * kFrameNs);
  EXPECT_EQ(pacer.slips(), 0u);
  pacer.WaitUntil(3 * kFrameNs);
  pacer.WaitUntil(4 * kFrameNs);
  EXPECT_EQ(clock.now, origin + 4 * kFrameNs);
  EXPECT_EQ(pacer.VirtualNow(), 4 * kFrameNs);
}

}  // namespace
