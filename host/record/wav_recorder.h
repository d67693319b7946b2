// The WAV recorder: the speaker as 48 kHz 16-bit mono PCM, from the speaker synthesis that
// the live front ends play. Sample n stands at virtual time n / 48000 s, so the sound keeps
// in step with the frames; the file lasts from 0 to the end of the run. A file whose sizes
// do not fit the 32-bit fields (past 4 GiB, some 12 hours) becomes RF64 at the end: its
// samples move 36 bytes on for the ds64 chunk that holds the 64-bit sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files/atomic_file.h"
#include "host/record/recorder.h"
#include "host/render/speaker_synth.h"
#include "host/run/sound_setting.h"

namespace host {

class WavRecorder final : public Recorder {
 public:
  static constexpr int kRate = 48000;
  // The largest RIFF size (the file less 8 bytes) a plain WAV can give.
  static constexpr uint64_t kLargestRiff = 0xFFFFFFFF;

  // sound: the run's, as the live sound has it; largest_riff: where RF64 begins (smaller
  // only to test the change).
  explicit WavRecorder(const SoundSetting& sound, uint64_t largest_riff = kLargestRiff)
      : largest_riff_(largest_riff), synth_(kRate, sound) {}

  std::string Open(const std::string& target);
  bool WantsFrames() const override { return false; }
  std::string Frame(uint64_t t_ns, const FrameImage* frame) override;
  std::string Speaker(uint64_t t_ns, platform::SpeakerState state) override;
  std::string Finish(uint64_t end_ns) override;
  std::string Name() const override { return file_.target(); }

 private:
  // Renders and writes the samples before sample index `until`.
  std::string RenderTo(uint64_t until);
  std::string WriteHeader(uint64_t samples);
  // Makes the finished file of `samples` RF64: "" or the reason.
  std::string MakeRf64(uint64_t samples);
  std::string Reason() const;

  uint64_t largest_riff_ = kLargestRiff;
  AtomicFile file_;
  SpeakerSynth synth_;
  std::vector<int16_t> block_;
  std::vector<uint8_t> bytes_;
};

// The number of samples at `rate` that the time from 0 to t_ns covers, rounded.
uint64_t SamplesFor(uint64_t t_ns, int rate);

}  // namespace host
