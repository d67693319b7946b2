#include "host/record/video_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "host/driver/module.h"
#include "host/record/wav_recorder.h"

namespace host {
namespace {

constexpr size_t kBlock = 4096;

std::string FormatOf(const std::string& target) {
  std::string ext = target.substr(target.find_last_of('.') + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mkv") return "matroska";
  return ext;  // mp4, webm
}

}  // namespace

std::string VideoSizeError(const std::string& format, int width, int height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (format == "webm") {
    constexpr int64_t kMostPixels = 35'651'584;
    constexpr int kLongestSide = 16384;
    if (int64_t{width} * height > kMostPixels || width > kLongestSide || height > kLongestSide) {
      return size + " is larger than VP9 allows (at most 35651584 pixels, a side at most 16384)";
    }
    return "";
  }
  constexpr int64_t kMostMacroblocks = 139'264;
  constexpr int kLongestSideMacroblocks = 1055;  // sqrt(8 x 139264)
  const int64_t columns = (width + 15) / 16, rows = (height + 15) / 16;
  if (columns * rows > kMostMacroblocks || columns > kLongestSideMacroblocks || rows > kLongestSideMacroblocks) {
    return size + " is larger than H.264 allows (at most 139264 blocks of 16 x 16 pixels)";
  }
  return "";
}

std::string VideoRecorder::Open(const std::string& target, int scale, bool filter, Look look) {
  crt_ = look == Look::kCrt;
  width_ = kFrameWidth * 5 * scale;
  height_ = kFrameHeight * 6 * scale;
  if (std::string error = VideoSizeError(FormatOf(target), kFrameWidth * 5 * scale, kFrameHeight * 6 * scale);
      !error.empty()) {
    return target + ": " + error + ": --record-scale " + std::to_string(kLargestVideoScale) +
           " at most for a video";
  }
  synth_ = SpeakerSynth(kRate, filter);
  std::string error;
  auto make = reinterpret_cast<MakeVideoEncoder>(LoadModuleSymbol(kVideoModule, kVideoFactory, &error));
  if (make == nullptr) return target + ": " + error;
  encoder_.reset(make(kVideoInterface));
  if (!encoder_) return target + ": " + kVideoModule + " belongs to another build of quadshow";
  if (error = file_.Open(target); !error.empty()) return error;
  struct stat status {};
  VideoSettings settings;
  settings.path = file_.temporary_path();
  settings.format = FormatOf(target);
  settings.scale_x = 5 * scale;
  settings.scale_y = 6 * scale;
  settings.sample_rate = kRate;
  settings.pixels = crt_;
  settings.seekable = stat(settings.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  if (error = encoder_->Open(settings); !error.empty()) return target + ": " + error;
  block_.resize(kBlock);
  last_pixels_.resize(kFrameWidth * kFrameHeight);
  return "";
}

std::string VideoRecorder::RenderTo(uint64_t until) {
  while (synth_.position() < until) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(until - synth_.position(), kBlock));
    synth_.Render(block_.data(), n);
    if (std::string error = encoder_->Audio(block_.data(), n); !error.empty()) return file_.target() + ": " + error;
  }
  return "";
}

std::string VideoRecorder::Frame(uint64_t t_ns, const FrameImage* frame) {
  const uint64_t now = synth_.SampleAt(t_ns);
  if (now > static_cast<uint64_t>(SpeakerSynth::kLookahead)) {
    if (std::string error = RenderTo(now - SpeakerSynth::kLookahead); !error.empty()) return error;
  }
  if (have_last_ && std::memcmp(last_pixels_.data(), frame->pixels, last_pixels_.size()) == 0 &&
      std::memcmp(last_palette_.data(), frame->palette, sizeof last_palette_) == 0) {
    return "";
  }
  std::memcpy(last_pixels_.data(), frame->pixels, last_pixels_.size());
  std::memcpy(last_palette_.data(), frame->palette, sizeof last_palette_);
  // The first frame stands for the display from the start of the run.
  const uint64_t at = have_last_ ? t_ns : 0;
  have_last_ = true;
  std::string error;
  if (crt_) {
    const CrtPicture::Rows rows =
        crt_picture_.RenderIndexed(frame->pixels, frame->palette, kFrameWidth, kFrameHeight, width_, height_);
    error = encoder_->VideoPixels(at, crt_picture_.pixels(), rows.first, rows.empty() ? rows.first : rows.last);
  } else {
    error = encoder_->Video(at, frame->pixels, frame->palette);
  }
  if (!error.empty()) return file_.target() + ": " + error;
  return "";
}

std::string VideoRecorder::Speaker(uint64_t t_ns, platform::SpeakerState state) {
  synth_.Change(t_ns, state);
  return "";
}

std::string VideoRecorder::Finish(uint64_t end_ns) {
  if (!have_last_) {
    // Nothing was shown: one black frame, so that the file still has its video.
    const std::vector<uint8_t> black(kFrameWidth * kFrameHeight, 0);
    const std::array<uint32_t, 256> palette{};
    const FrameImage frame{black.data(), palette.data()};
    if (std::string error = Frame(0, &frame); !error.empty()) return error;
  }
  if (std::string error = RenderTo(SamplesFor(end_ns, kRate)); !error.empty()) return error;
  if (std::string error = encoder_->Finish(end_ns); !error.empty()) return file_.target() + ": " + error;
  encoder_.reset();
  return file_.Commit();
}

}  // namespace host
