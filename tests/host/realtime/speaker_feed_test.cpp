// The feed between the emulated PC's speaker changes and the audio callback, against a wall
// clock that the test moves: what the device gets is the synthesis of the changes in their
// order, placed by the clock; nothing is dropped when the ring is full; a device that runs
// ahead or behind is brought back into line in the silence; a change that comes too late
// sounds late, not never.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/realtime/pacer.h"
#include "host/realtime/speaker_feed.h"
#include "host/render/speaker_synth.h"
#include "tests/support/speaker_timing.h"

namespace {

using host::SpeakerFeed;
using host::SpeakerSynth;
using platform::SpeakerState;

constexpr int kRate = 48000;
constexpr uint64_t kMs = 1'000'000;
constexpr size_t kBlock = 480;  // 10 ms a callback

using Change = testing_support::SpeakerChange;

std::vector<int16_t> Synthesised(const std::vector<Change>& changes, size_t count) {
  return testing_support::Synthesised<int16_t>(kRate, changes, count);
}

// The first sample from `from` on that is not 0, or the size.
size_t FirstSound(const std::vector<int16_t>& s, size_t from = 0) {
  while (from < s.size() && s[from] == 0) ++from;
  return from;
}

// The feed with the pacer started at virtual 0 and the clock where a device in step asks
// for the first sample.
struct Rig {
  Rig() {
    pacer.WaitUntil(0);
    clock.now += SpeakerFeed::kMarginNs;
  }
  // One callback of count samples at the clock's time, then the clock moves on by `after`.
  std::vector<int16_t> Callback(size_t count, uint64_t after) {
    std::vector<int16_t> out(count, 12345);
    feed.Fill(out.data(), out.size());
    clock.now += after;
    feed.Flush();  // as the next frame of the emulated side does
    return out;
  }
  // Callbacks in step with the clock until `count` samples are out.
  std::vector<int16_t> InStep(size_t count) {
    std::vector<int16_t> all;
    while (all.size() < count) {
      const std::vector<int16_t> block = Callback(kBlock, kBlock * 1'000'000'000ull / kRate);
      all.insert(all.end(), block.begin(), block.end());
    }
    return all;
  }
  testing_support::ManualClock clock{7'000'000'000};
  host::Pacer pacer{clock};
  SpeakerFeed feed{pacer, kRate, testing_support::kRawWave};
};

// Changes handed over ahead of their time, by a device in step with the clock: the same
// samples as the synthesis of the changes, and exactly 0 while muted.
TEST(SpeakerFeed, ADeviceInStepGetsTheChangesInOrderAtTheirTimes) {
  const std::vector<Change> changes = {
      {20 * kMs, {true, 1193}},    // 1000 Hz
      {55 * kMs, {true, 2386}},    // 500 Hz, its phase kept
      {90 * kMs, {false, 2386}},
      {130 * kMs, {true, 59659}},  // 20 Hz
      {190 * kMs, {false, 59659}},
  };
  Rig rig;
  for (const Change& c : changes) rig.feed.Change(c.t_ns, c.state);
  const std::vector<int16_t> got = rig.InStep(kRate / 4);
  EXPECT_EQ(got, Synthesised(changes, got.size()));
  EXPECT_EQ(rig.feed.inserted(), 0u);
  EXPECT_EQ(rig.feed.skipped(), 0u);
  EXPECT_EQ(rig.feed.rendered_ns(), got.size() * 1'000'000'000ull / kRate);

  rig.feed.SetMuted(true);
  rig.feed.Change(260 * kMs, {true, 1193});
  const std::vector<int16_t> muted = rig.InStep(kRate / 10);
  EXPECT_EQ(FirstSound(muted), muted.size()) << "sound while muted";
}

// More changes than the ring holds, handed over before the device takes any: none is lost,
// none is reordered.
TEST(SpeakerFeed, ChangesBeyondTheRingWaitAndAreNotDropped) {
  std::vector<Change> changes;
  for (int i = 0; i < 3000; ++i) {
    changes.push_back({10 * kMs + static_cast<uint64_t>(i) * kMs / 4, {i % 3 != 2, 1193u + 400u * (i % 5)}});
  }
  Rig rig;
  for (const Change& c : changes) rig.feed.Change(c.t_ns, c.state);
  const std::vector<int16_t> got = rig.InStep(kRate);
  EXPECT_EQ(got, Synthesised(changes, got.size()));
}

// The device's clock runs ahead of the wall clock in a silence (it asks again and again at
// the same moment): it gets silence inserted, and the next tone still starts where the wall
// clock puts it. Then it falls behind by half a second in a silence: the silence is skipped,
// and again the tone sits where the clock puts it.
TEST(SpeakerFeed, ADeviceAheadOrBehindIsBroughtBackInLineInTheSilence) {
  Rig rig;
  std::vector<int16_t> ahead;
  for (int i = 0; i < 6; ++i) {
    const std::vector<int16_t> block = rig.Callback(kBlock, 0);
    ahead.insert(ahead.end(), block.begin(), block.end());
  }
  EXPECT_GT(rig.feed.inserted(), 0u);
  EXPECT_EQ(FirstSound(ahead), ahead.size());
  // In step from here: a tone at 100 ms of virtual time comes 100 ms of wall time after the
  // first callback, whatever was inserted before.
  const uint64_t start = rig.clock.now;
  rig.feed.Change(100 * kMs, {true, 1193});
  rig.feed.Change(150 * kMs, {false, 1193});
  std::vector<int16_t> in_step;
  while (rig.clock.now < start + 200 * kMs) {
    const std::vector<int16_t> block = rig.Callback(kBlock, 10 * kMs);
    in_step.insert(in_step.end(), block.begin(), block.end());
  }
  // Some samples of the insertion are still ahead of the clock, within the tolerance.
  const size_t tone = FirstSound(in_step);
  const double tone_ms = tone * 1000.0 / kRate;
  EXPECT_NEAR(tone_ms, 100.0, 1000.0 * SpeakerFeed::kQuietToleranceNs / 1e9 + 10) << tone;

  // Half a second without a callback, then a tone.
  rig.clock.now += 500 * kMs;
  const uint64_t resumed = rig.clock.now;
  const uint64_t virtual_now = rig.pacer.VirtualNow();
  rig.feed.Change(virtual_now + 50 * kMs, {true, 1193});
  std::vector<int16_t> behind;
  while (rig.clock.now < resumed + 100 * kMs) {
    const std::vector<int16_t> block = rig.Callback(kBlock, 10 * kMs);
    behind.insert(behind.end(), block.begin(), block.end());
  }
  EXPECT_GT(rig.feed.skipped(), static_cast<uint64_t>(kRate * 4 / 10));
  const double late_ms = FirstSound(behind) * 1000.0 / kRate;
  EXPECT_NEAR(late_ms, 50.0 + SpeakerFeed::kMarginNs / 1e6, 1000.0 * SpeakerFeed::kQuietToleranceNs / 1e9 + 1);
}

// A change that reaches the feed after the device has played its time (the emulated side
// fell behind) sounds from the first sample not yet played: late, but whole.
TEST(SpeakerFeed, AChangeThatComesTooLateSoundsAtOnce) {
  Rig rig;
  const std::vector<int16_t> before = rig.InStep(kRate / 25);  // 40 ms, all silent
  EXPECT_EQ(FirstSound(before), before.size());
  rig.feed.Change(20 * kMs, {true, 1193});
  rig.feed.Change(200 * kMs, {false, 1193});
  const std::vector<int16_t> after = rig.InStep(kRate / 10);
  const size_t first = FirstSound(after);
  EXPECT_LT(first, static_cast<size_t>(SpeakerSynth::kLookahead + 2)) << "the late tone did not start at once";
  EXPECT_LT(FirstSound(after, first + kRate / 1000 * 5), after.size()) << "the tone stopped";
}

}  // namespace
