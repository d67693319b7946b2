// The video recorder: MP4 (H.264 and AAC), Matroska (H.264 and AAC) or WebM (VP9 and Opus)
// through the video module, which is loaded only here. Only frames that differ from the one
// before are encoded, each at its exact virtual time; the sound is the speaker synthesis of
// the live front ends. In the crt look the picture is the look's at the video's size, and only
// its rows that changed are handed on.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/files/atomic_file.h"
#include "host/realtime/speaker_synth.h"
#include "host/record/recorder.h"
#include "host/record/video_encoder.h"

namespace host {

// The largest pictures that the codecs' highest levels hold (H.264 level 6.2: 139,264
// macroblocks of 16 x 16, a side at most sqrt(8 x 139,264) macroblocks; VP9 level 6.2:
// 35,651,584 pixels, a side at most 16,384), which decoders are built to play: "" when a
// width x height picture fits the codec of format ("mp4", "matroska", "webm"), else why
// not in one line. At 70.09 frames a second both levels' pixel rates hold any such picture.
std::string VideoSizeError(const std::string& format, int width, int height);
// The largest --record-scale whose video every format holds.
constexpr int kLargestVideoScale = 4;

class VideoRecorder final : public Recorder {
 public:
  static constexpr int kRate = 48000;

  // scale: each pixel of the 320 x 200 display becomes 5 scale x 6 scale pixels (4:3).
  // filter: the sound through the small speaker's filter, as the live sound, or the raw wave.
  // look: crt, the picture the crt look gives at that size.
  std::string Open(const std::string& target, int scale, bool filter, Look look = Look::kPlain);
  std::string Frame(uint64_t t_ns, const FrameImage* frame) override;
  std::string Speaker(uint64_t t_ns, platform::SpeakerState state) override;
  std::string Finish(uint64_t end_ns) override;
  std::string Name() const override { return file_.target(); }

 private:
  std::string RenderTo(uint64_t until);

  AtomicFile file_;
  std::unique_ptr<VideoEncoder> encoder_;
  SpeakerSynth synth_{kRate};
  std::vector<float> block_;
  std::vector<uint8_t> last_pixels_;
  std::array<uint32_t, 256> last_palette_{};
  bool have_last_ = false;
  bool crt_ = false;
  int width_ = 0, height_ = 0;
  CrtPicture crt_picture_;
};

}  // namespace host
