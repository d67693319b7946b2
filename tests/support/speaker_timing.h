// Test support for the live sound's tests: a wall clock that the test moves, and the samples
// that a synthesis of speaker changes gives, to hold what an output handed over against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/realtime/pacer.h"
#include "host/render/speaker_synth.h"
#include "host/run/sound_setting.h"
#include "platform/host.h"

namespace testing_support {

// The raw square wave, which the tests' timings are read from.
constexpr host::SoundSetting kRawWave{.speaker_filter = false};

// A sleep moves the clock to its deadline at once; the time between is the test's to add.
class ManualClock : public host::WallClock {
 public:
  explicit ManualClock(uint64_t start_ns) : now(start_ns) {}
  uint64_t NowNs() const override { return now; }
  void SleepUntilNs(uint64_t t) override {
    if (t > now) now = t;
  }
  uint64_t now;
};

struct SpeakerChange {
  uint64_t t_ns;
  platform::SpeakerState state;
};

// The samples (float or int16_t) at `rate`, as `sound` says (without the small-speaker
// filter unless it says otherwise), that a synthesis of the changes gives from from_ns on,
// the speaker then as `from`.
template <class Sample>
std::vector<Sample> Synthesised(int rate, const std::vector<SpeakerChange>& changes, size_t count,
                                uint64_t from_ns = 0, platform::SpeakerState from = {},
                                const host::SoundSetting& sound = kRawWave) {
  host::SpeakerSynth synth(rate, sound);
  synth.Restart(from_ns, from);
  for (const SpeakerChange& c : changes) synth.Change(c.t_ns, c.state);
  std::vector<Sample> out(count);
  synth.Render(out.data(), out.size());
  return out;
}

}  // namespace testing_support
