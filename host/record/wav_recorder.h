// The WAV recorder: the speaker as 48 kHz 16-bit mono PCM, from the speaker synthesis that
// the live front ends play. Sample n stands at virtual time n / 48000 s, so the sound keeps
// in step with the frames; the file lasts from 0 to the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/files/atomic_file.h"
#include "host/realtime/speaker_synth.h"
#include "host/record/recorder.h"

namespace host {

class WavRecorder final : public Recorder {
 public:
  static constexpr int kRate = 48000;

  // filter: through the small speaker's filter, as the live sound, or the raw wave.
  std::string Open(const std::string& target, bool filter);
  bool WantsFrames() const override { return false; }
  std::string Frame(uint64_t t_ns, const FrameImage* frame) override;
  std::string Speaker(uint64_t t_ns, platform::SpeakerState state) override;
  std::string Finish(uint64_t end_ns) override;
  std::string Name() const override { return file_.target(); }

 private:
  // Renders and writes the samples before sample index `until`.
  std::string RenderTo(uint64_t until);
  std::string WriteHeader(uint64_t samples);
  std::string Reason() const;

  AtomicFile file_;
  SpeakerSynth synth_{kRate};
  std::vector<int16_t> block_;
  std::vector<uint8_t> bytes_;
};

// The number of samples at `rate` that the time from 0 to t_ns covers, rounded.
uint64_t SamplesFor(uint64_t t_ns, int rate);

}  // namespace host
