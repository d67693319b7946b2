// The speaker rendered frame by frame for a player that plays its blocks in order: the
// blocks put together are the synthesis of the changes, each ending the look-ahead before
// its frame; silence is handed over once and then rests the player; a rate that comes late
// keeps the sound's time; a restart and muting drop what the player holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/realtime/live_sound.h"
#include "host/realtime/speaker_blocks.h"
#include "host/render/speaker_synth.h"
#include "tests/support/speaker_timing.h"

namespace {

using host::SpeakerSynth;
using testing_support::kRawWave;
using platform::SpeakerState;

constexpr int kRate = 48000;
constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kFrameNs = 1'000'000'000 / 70;

// What the player was handed: its samples in order, each block with the sample it ends
// before (the look-ahead before the frame it was handed at), and the calls as letters (s:
// samples, q: silent, d: drop).
struct Player : host::SampleSink {
  struct Block {
    uint64_t end = 0;
    std::vector<float> samples;
  };
  void Samples(const float* s, size_t n) override {
    samples.insert(samples.end(), s, s + n);
    blocks.push_back({SpeakerSynth(kRate, kRawWave).SampleAt(frame_ns) - SpeakerSynth::kLookahead, {s, s + n}});
    calls += 's';
  }
  void Silent() override { calls += 'q'; }
  void Drop() override { calls += 'd'; }
  uint64_t frame_ns = 0;  // the frame being flushed
  std::vector<float> samples;
  std::vector<Block> blocks;
  std::string calls;
};

bool Quiet(const float* s, size_t n) {
  return std::all_of(s, s + n, [](float v) { return std::fabs(v) < 1e-6f; });
}

using Change = testing_support::SpeakerChange;

std::vector<float> Synthesised(const std::vector<Change>& changes, size_t count, uint64_t from_ns = 0,
                               SpeakerState from = {}) {
  return testing_support::Synthesised<float>(kRate, changes, count, from_ns, from);
}

// The page's sound as the page drives it: LiveSound over a clock of the test's, the speaker's
// changes handed over as the frames reach them, each frame paced and flushed.
struct Page {
  Page() { blocks.SetRate(kRate, 0, {}); }
  // Frames from frame_ns to t_ns, with the changes before each frame given first.
  void PlayTo(uint64_t t_ns, const std::vector<Change>& changes) {
    for (; frame_ns <= t_ns; frame_ns += kFrameNs) {
      for (const Change& c : changes) {
        if (c.t_ns < frame_ns && c.t_ns >= frame_ns - kFrameNs) sound.Change(c.t_ns, c.state);
      }
      sound.pacer().WaitUntil(frame_ns);
      player.frame_ns = frame_ns;
      sound.Flush(frame_ns);
    }
  }
  Player player;
  host::SpeakerBlocks blocks{player, kRawWave};
  testing_support::ManualClock clock{1'000'000'000};
  host::LiveSound sound{clock, blocks};
  uint64_t frame_ns = 0;
};

// Tones and silences (one of 10 ms between two tones): each block is the synthesis over its samples, ending kLookahead
// samples before the frame it was handed at; the samples not handed over are silence, each
// silence handed over until it has died away and then once more as a block of its own,
// followed by Silent, after which nothing comes until the speaker sounds again.
TEST(SpeakerBlocks, FramesHandTheSynthesisOverAndSilenceOnce) {
  const std::vector<Change> changes = {
      {30 * kMs, {true, 1193}},
      {80 * kMs, {false, 1193}},
      {400 * kMs, {true, 2386}},
      {450 * kMs, {false, 2386}},
      {460 * kMs, {true, 5000}},
      {530 * kMs, {false, 5000}},
  };
  Page page;
  page.PlayTo(900 * kMs, changes);
  const std::vector<Player::Block>& blocks = page.player.blocks;
  ASSERT_FALSE(blocks.empty());
  const std::vector<float> want = Synthesised(changes, blocks.back().end);
  uint64_t at = 0;
  int gaps = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const Player::Block& b = blocks[i];
    const uint64_t from = b.end - b.samples.size();
    ASSERT_GE(from, at) << "block " << i;
    EXPECT_TRUE(Quiet(want.data() + at, from - at)) << "sound not handed over before block " << i;
    if (from > at) {
      ++gaps;
      EXPECT_TRUE(i > 0 && Quiet(blocks[i - 1].samples.data(), blocks[i - 1].samples.size()))
          << "a silence left out before it was handed over (block " << i << ")";
    }
    EXPECT_EQ(b.samples, std::vector<float>(want.begin() + from, want.begin() + b.end)) << "block " << i;
    if (i > 0 && Quiet(b.samples.data(), b.samples.size())) {
      EXPECT_FALSE(Quiet(blocks[i - 1].samples.data(), blocks[i - 1].samples.size())) << "silence twice: " << i;
    }
    at = b.end;
  }
  // Left out: the silences before the first tone and after 80 ms; the 10 ms between two
  // tones is no silence of a frame's own, and the last silence is handed over once.
  EXPECT_EQ(gaps, 2);
  EXPECT_EQ(page.player.calls.substr(page.player.calls.size() - 2), "sq");
  EXPECT_EQ(std::count(page.player.calls.begin(), page.player.calls.end(), 'q'), 3) << page.player.calls;
}

// The player's rate known only 2 s into a run whose speaker sounds: nothing before, and the
// first block stands at the virtual time of that moment, as if the sound had played all along;
// the synthesis made then sounds as the run's setting says, the raw wave or the small speaker.
TEST(SpeakerBlocks, ARateThatComesLateKeepsTheSoundsTimeAndTheRunsSoundSetting) {
  const SpeakerState tone{true, 1193};
  for (const host::SoundSetting sound : {kRawWave, host::SoundSetting{.speaker_filter = true}}) {
    SCOPED_TRACE(sound.speaker_filter ? "small speaker" : "raw wave");
    Player player;
    host::SpeakerBlocks blocks(player, sound);
    blocks.SetRate(0, 500 * kMs, tone);
    blocks.Change(1000 * kMs, tone);
    blocks.Flush(1500 * kMs);
    EXPECT_EQ(player.calls, "") << "samples before the rate was known";
    blocks.SetRate(kRate, 2000 * kMs, tone);
    blocks.SetRate(44100, 2000 * kMs, tone);  // a second rate is not taken
    blocks.Flush(2100 * kMs);
    const size_t until = SpeakerSynth(kRate, sound).SampleAt(2100 * kMs) - SpeakerSynth::kLookahead;
    const std::vector<float> want =
        testing_support::Synthesised<float>(kRate, {{2000 * kMs, tone}}, until, 0, {}, sound);
    const size_t from = SpeakerSynth(kRate, sound).SampleAt(2000 * kMs);
    EXPECT_EQ(player.samples, std::vector<float>(want.begin() + from, want.end()));
  }
}

// A jump of the run's time and a pause: each drops what the player holds; while muted the
// run's sound is made but nothing is handed over, and the player was told it is silent; once
// live again the sound goes on from the new time. At the show's own end the rest up to its
// time is handed over, look-ahead and all.
TEST(SpeakerBlocks, RestartAndMuteDropWhatThePlayerHolds) {
  const SpeakerState tone{true, 1193};
  Page page;
  page.PlayTo(100 * kMs, {{20 * kMs, {true, 1193}}});
  ASSERT_EQ(page.player.calls.find('d'), std::string::npos);
  const size_t before = page.player.samples.size();

  page.sound.SetMuted(true);
  EXPECT_EQ(page.player.calls.substr(page.player.calls.size() - 2), "dq");
  page.PlayTo(200 * kMs, {});
  EXPECT_EQ(page.player.samples.size(), before) << "samples handed over while muted";
  page.sound.GoLive(5000 * kMs, tone);
  page.sound.SetMuted(false);
  EXPECT_EQ(page.player.calls.back(), 'd');
  EXPECT_FALSE(page.sound.pacer().started());

  page.frame_ns = 5000 * kMs;
  page.PlayTo(5100 * kMs, {});
  const std::vector<float> after(page.player.samples.begin() + before, page.player.samples.end());
  const std::vector<float> want = Synthesised({}, after.size(), 5000 * kMs, tone);
  EXPECT_EQ(after, want);

  page.sound.Ended(5100 * kMs + 2 * kMs);
  EXPECT_EQ(page.player.samples.size(), before + SpeakerSynth(kRate, kRawWave).SampleAt(5102 * kMs) -
                                            SpeakerSynth(kRate, kRawWave).SampleAt(5000 * kMs));
}

TEST(SpeakerBlocks, AtAnotherSpeedTheSoundIsTheToneAtTheRateThatPlaysItsTimeInTheWallClocks) {
  // A tone of 1 kHz from 100 ms on; at speed q/4 a virtual second is 4/q of the player's
  // seconds, so the synthesis makes 48000 * 4 / q samples of it: the tone a tape would give.
  const SpeakerState tone{true, 1193};
  for (int quarters : {1, 2, 8, 16}) {
    Player player;
    host::SpeakerBlocks blocks(player, kRawWave);
    blocks.SetRate(kRate, 0, {});
    blocks.SetSpeed(quarters);
    blocks.Restart(0, {});
    blocks.Change(100 * kMs, tone);
    blocks.Flush(1000 * kMs);
    const int rate = kRate * 4 / quarters;
    const size_t count = SpeakerSynth(rate, kRawWave).SampleAt(1000 * kMs) - SpeakerSynth::kLookahead;
    ASSERT_EQ(player.samples.size(), count) << quarters;
    EXPECT_EQ(player.samples, testing_support::Synthesised<float>(rate, {{100 * kMs, tone}}, count)) << quarters;
  }
}

}  // namespace
