// The video recorder: the master (Matroska: FFV1 and FLAC, lossless), or a copy to share
// (MP4: H.264 and AAC; WebM: VP9 and Opus), through the video module, which is loaded only
// here. Only frames that differ from the one before are encoded, each at its exact virtual
// time, or at a constant rate in which no picture is lost (ConstantRate); the sound is the
// speaker synthesis of the live front ends and of the WAV, sample for sample; chapters and
// subtitle cues come from the trace's events (show_marks.h). In the crt look the picture is
// the look's at 1600N x 1200N (square pixels), and only its rows that changed are handed on.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/files/atomic_file.h"
#include "host/record/recorder.h"
#include "host/record/show_marks.h"
#include "host/record/video_encoder.h"
#include "host/render/speaker_synth.h"

namespace host {

// The largest pictures that the codecs' highest levels hold (H.264 level 6.2: 139,264
// macroblocks of 16 x 16, a side at most sqrt(8 x 139,264) macroblocks; VP9 level 6.2:
// 35,651,584 pixels, a side at most 16,384), which decoders are built to play: "" when a
// width x height picture fits the codec of format ("mp4", "webm"; FFV1 has no such limit),
// else why not in one line. At 70.09 frames a second both levels' pixel rates hold any such
// picture.
std::string VideoSizeError(const std::string& format, int width, int height);
// The size of a video of format at --record-scale scale: the master 640N x 400N, each pixel
// of the screen N x N; a copy to share 1920N x 1200N, 3N x 3N, so that each graphics pixel
// is 6N x 6N and every 2 x 2 block of 4:2:0 chroma lies inside one of them.
int VideoWidth(const std::string& format, int scale);
int VideoHeight(const std::string& format, int scale);
// The largest --record-scale whose copy to share every codec holds.
constexpr int kLargestVideoScale = 3;

// Which picture each frame of a constant rate shows. Frame k begins at k / rate and shows
// the earliest picture not yet shown that began before its end (at most one frame early),
// unless that one began more than a frame before it (then it is lost, unless none newer is
// waiting: the show changed its picture faster than the rate for a while); with none such,
// the picture on screen goes on. Each picture may go into the frames within one frame of
// its start, and the earliest of them goes first: of all rules this loses the fewest. Only
// where the show changes its picture faster than the rate for a while (its transitions, at
// every display frame, 70 a second) must some be lost: in the default run of seed 7 two of
// 227 at 60 frames a second (three at 59.94), where sampling the screen at each frame's
// start loses 5; none at 120.
class ConstantRate {
 public:
  explicit ConstantRate(FrameRate rate) : rate_(rate) {}
  uint64_t FrameStartNs(uint64_t k) const;
  // A picture shown from t_ns (in the order of their times); index names it for the caller.
  // Returns the frames now decided, as (frame number, picture index) pairs.
  void Add(uint64_t t_ns, uint64_t index, std::vector<std::pair<uint64_t, uint64_t>>* out);
  // The frames up to end_ns.
  void Finish(uint64_t end_ns, std::vector<std::pair<uint64_t, uint64_t>>* out);
  // The pictures that no frame showed.
  uint64_t lost() const { return lost_; }

 private:
  void Decide(std::vector<std::pair<uint64_t, uint64_t>>* out);

  FrameRate rate_;
  std::deque<std::pair<uint64_t, uint64_t>> waiting_;  // (start, index), not yet shown
  uint64_t next_ = 0;                                  // the next frame to decide
  uint64_t shown_ = 0;
  bool have_shown_ = false;
  uint64_t lost_ = 0;
};

class VideoRecorder final : public Recorder {
 public:
  static constexpr int kRate = 48000;

  // sound: the run's, as the live sound has it.
  explicit VideoRecorder(const SoundSetting& sound) : synth_(kRate, sound) {}

  // scale: see VideoWidth; rate: constant, or each picture at its time; look: crt, the
  // picture the crt look gives at 1600N x 1200N.
  std::string Open(const std::string& target, int scale, FrameRate rate = {}, Look look = Look::kPlain);
  std::string Frame(uint64_t t_ns, const FrameImage* frame) override;
  std::string Speaker(uint64_t t_ns, platform::SpeakerState state) override;
  void Event(const platform::Event& event) override;
  std::string Finish(uint64_t end_ns) override;
  std::string Name() const override { return file_.target(); }

 private:
  struct Picture {
    std::vector<uint8_t> pixels;
    std::array<uint32_t, 256> palette{};
    int width = 0, height = 0;
    uint64_t index = 0;
  };
  std::string RenderTo(uint64_t until);
  std::string Encode(uint64_t t_ns, const Picture& picture);
  // The frames of a constant rate now decided.
  std::string EncodeDecided();
  std::string WriteCues(uint64_t end_ns);

  AtomicFile file_;
  std::unique_ptr<VideoEncoder> encoder_;
  SpeakerSynth synth_;
  std::vector<int16_t> block_;
  Picture last_;
  bool have_last_ = false;
  bool crt_ = false;
  int width_ = 0, height_ = 0;
  CrtPicture crt_picture_;
  ConstantRate constant_{{}};
  FrameRate rate_;
  std::deque<Picture> pictures_;  // the constant rate's pictures still to be shown, and the last
  std::vector<std::pair<uint64_t, uint64_t>> decided_;
  uint64_t count_ = 0;
  ShowMarks marks_;
};

}  // namespace host
