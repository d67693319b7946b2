// The speaker synthesised on the emulated PC's thread, frame by frame, and handed over in
// blocks to a player that plays what it is given in order at its own pace (the page's audio
// worklet, which queues a little before it starts playing).
//
// Invariants:
// - At each paced frame the samples up to the frame's time, less the synthesis's
//   look-ahead, are rendered and handed over, so that a change that comes before the next
//   frame still sounds at its own time.
// - Silence is handed over once: once the speaker is off and its sound has died away, no
//   samples follow (Silent tells the player it may rest) until it sounds again.
// - The sample rate may come late (the page's audio gets ready after the run began): the
//   samples before then are made and dropped, so that the sound keeps its time. Until it
//   comes nothing is rendered.
// - A restart and muting drop what the player holds: it is of another moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/realtime/speaker_output.h"
#include "host/render/speaker_synth.h"
#include "host/run/sound_setting.h"

namespace host {

// The player's side.
class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // The next samples, mono, in [-1, 1].
  virtual void Samples(const float* samples, size_t count) = 0;
  // No samples follow until the speaker sounds again.
  virtual void Silent() = 0;
  // What the player holds is of another moment: it goes unplayed.
  virtual void Drop() = 0;
};

class SpeakerBlocks final : public SpeakerOutput {
 public:
  SpeakerBlocks(SampleSink& sink, const SoundSetting& sound) : sink_(sink), sound_(sound) {}

  // The player's sample rate (0 or less: none yet), from virtual time now_ns on, the speaker
  // then in state. The first rate given is kept.
  void SetRate(int rate, uint64_t now_ns, platform::SpeakerState state);

  void Restart(uint64_t t_ns, platform::SpeakerState state) override;
  void Change(uint64_t t_ns, platform::SpeakerState state) override;
  void Flush(uint64_t t_ns) override;
  void SetMuted(bool muted) override;
  void SetSpeed(int quarters) override { quarters_ = quarters; }
  // The samples up to t_ns are handed over: the player plays them out by itself.
  void Ended(uint64_t t_ns) override { RenderUntil(synth_ ? synth_->SampleAt(t_ns) : 0); }
  void Close() override {}

 private:
  // Renders the samples before sample `until` and hands them over by the silence rule.
  void RenderUntil(uint64_t until);

  SampleSink& sink_;
  SoundSetting sound_;  // the run's, for the synthesis made once the rate comes
  int rate_ = 0;  // the player's
  int quarters_ = 4;  // the speed, from the next restart on
  std::optional<SpeakerSynth> synth_;
  std::vector<float> samples_;
  bool on_ = false;      // the speaker as last given
  bool silent_ = false;  // the samples last handed over were silence
  bool muted_ = false;
};

}  // namespace host
