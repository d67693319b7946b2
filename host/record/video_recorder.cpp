/*
 * Turns the frames, speaker changes and events of a run into one video file, through an encoder
 * loaded at run time. Open comes first, then Frame, Speaker and Event as the run goes on, then
 * Finish. Frame drives the work: it brings the sound and the subtitle cues forward before it deals
 * with the picture. At a variable rate a new picture goes straight to the encoder; at a constant
 * rate ConstantRate picks a picture number for a frame, while the pixels wait in pictures_ until
 * that choice is made.
 */
#include "host/record/video_recorder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "host/driver/module.h"
#include "host/record/wav_recorder.h"

namespace host {
namespace {

// The largest number of samples rendered and encoded at once. Open sizes block_ to it, so RenderTo
// must not ask for more.
constexpr size_t kBlock = 4096;

// With no dot in the name, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
// taken as the extension.
std::string FormatOf(const std::string& target) {
  std::string ext = target.substr(target.find_last_of('.') + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "mkv") return "matroska";
  return ext;  // mp4, webm
}

}  // namespace

std::string VideoSizeError(const std::string& format, int width, int height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (format == "matroska") return "";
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
  // Sides round up to whole blocks: 1920 x 1080 gives 120 columns and 68 rows, 8160 blocks. The
  // counts are 64-bit so that their product cannot overflow.
  const int64_t columns = (width + 15) / 16, rows = (height + 15) / 16;
  if (columns * rows > kMostMacroblocks || columns > kLongestSideMacroblocks || rows > kLongestSideMacroblocks) {
    return size + " is larger than H.264 allows (at most 139264 blocks of 16 x 16 pixels)";
  }
  return "";
}

int VideoWidth(const std::string& format, int scale) {
  return kScreenWidth * scale * (format == "matroska" ? 1 : 3);
}

int VideoHeight(const std::string& format, int scale) {
  return kScreenHeight * scale * (format == "matroska" ? 1 : 3);
}

// Computed from k afresh, so rounding does not add up over a long run: at 30 / 1, frame 1 starts
// at 33333333 ns and frame 2 at 66666667 ns. The product needs 128 bits, as k * den beyond about
// 18 thousand million would overflow 64. num must not be 0.
uint64_t ConstantRate::FrameStartNs(uint64_t k) const {
  // k den / num seconds, rounded to the nanosecond.
  const unsigned __int128 ns = static_cast<unsigned __int128>(k) * rate_.den * 1'000'000'000u;
  return static_cast<uint64_t>((ns + rate_.num / 2) / rate_.num);
}

// Chooses the picture for frame next_ and takes at most one new picture a frame, so a burst is
// spread over later frames. With frames of 100 ms and pictures at 110, 120 and 130 ms, frame 1
// shows the first and frame 2 the second. At frame 3 the third is older than 200 ms: it is shown
// if nothing newer began before 400 ms, else it counts as lost. With nothing waiting, the last
// picture is repeated.
void ConstantRate::Decide(std::vector<std::pair<uint64_t, uint64_t>>* out) {
  const uint64_t k = next_++;
  const uint64_t end = FrameStartNs(k + 1);
  const uint64_t late = k > 0 ? FrameStartNs(k - 1) : 0;
  // Pictures that began more than a frame ago: lost, but for the newest of them when it is
  // still on screen (nothing newer waits in this frame).
  std::optional<uint64_t> old;
  while (!waiting_.empty() && waiting_.front().first < late) {
    if (old) ++lost_;
    old = waiting_.front().second;
    waiting_.pop_front();
  }
  if (!waiting_.empty() && waiting_.front().first < end) {
    if (old) ++lost_;
    shown_ = waiting_.front().second;
    waiting_.pop_front();
  } else if (old) {
    shown_ = *old;
  } else if (!have_shown_) {
    return;  // nothing shown yet
  }
  have_shown_ = true;
  out->emplace_back(k, shown_);
}

// Times must not go backwards. A picture that begins exactly at a frame's end belongs to the next
// frame, hence <= and the push after the loop.
void ConstantRate::Add(uint64_t t_ns, uint64_t index, std::vector<std::pair<uint64_t, uint64_t>>* out) {
  // A frame is decided once every picture that began before its end is known.
  while (FrameStartNs(next_ + 1) <= t_ns) Decide(out);
  waiting_.emplace_back(t_ns, index);
}

// Decides the frames that start before end_ns; pictures still waiting then were never shown and
// count as lost.
void ConstantRate::Finish(uint64_t end_ns, std::vector<std::pair<uint64_t, uint64_t>>* out) {
  while (FrameStartNs(next_) < end_ns) Decide(out);
  lost_ += waiting_.size();
  waiting_.clear();
}

std::string VideoRecorder::Open(const std::string& target, int scale, FrameRate rate, Look look) {
  const std::string format = FormatOf(target);
  crt_ = look == Look::kCrt;
  // The crt look is made for the display's 4:3 of square pixels, 5N x 6N a pixel.
  const int width = crt_ ? kFrameWidth * 5 * scale : VideoWidth(format, scale);
  const int height = crt_ ? kFrameHeight * 6 * scale : VideoHeight(format, scale);
  width_ = width;
  height_ = height;
  if (std::string error = VideoSizeError(format, width, height); !error.empty()) {
    return target + ": " + error + ": --record-scale " + std::to_string(kLargestVideoScale) +
           " at most for an MP4 or WebM";
  }
  rate_ = rate;
  // Made for a variable rate too, but then it must stay unused, since FrameStartNs divides by num.
  // Frame and Finish check constant() first.
  constant_ = ConstantRate(rate);
  std::string error;
  // The module is loaded before the file is opened, so a missing module or one of another build
  // fails without touching the target.
  auto make = reinterpret_cast<MakeVideoEncoder>(LoadModuleSymbol(kVideoModule, kVideoFactory, &error));
  if (make == nullptr) return target + ": " + error;
  encoder_.reset(make(kVideoInterface));
  if (!encoder_) return target + ": " + kVideoModule + " belongs to another build of quadshow";
  if (error = file_.Open(target); !error.empty()) return error;
  struct stat status {};
  VideoSettings settings;
  settings.path = file_.temporary_path();
  settings.format = format;
  settings.lossless = format == "matroska";
  settings.width = width;
  settings.height = height;
  settings.rate_num = rate.num;
  settings.rate_den = rate.den;
  settings.sample_rate = kRate;
  settings.subtitles = format != "webm";
  settings.pixels = crt_;
  // Asked of the temporary path after file_.Open, as that is the file the encoder writes. If stat
  // fails, the file is treated as not seekable.
  settings.seekable = stat(settings.path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
  if (error = encoder_->Open(settings); !error.empty()) return target + ": " + error;
  block_.resize(kBlock);
  return "";
}

// until is a position in samples, not a time. From 0 to 10000 it renders 4096, 4096 and 1808; a
// position already reached renders nothing.
std::string VideoRecorder::RenderTo(uint64_t until) {
  while (synth_.position() < until) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(until - synth_.position(), kBlock));
    synth_.Render(block_.data(), n);
    if (std::string error = encoder_->Audio(block_.data(), n); !error.empty()) return file_.target() + ": " + error;
  }
  return "";
}

std::string VideoRecorder::Encode(uint64_t t_ns, const Picture& p) {
  std::string error;
  if (crt_) {
    const CrtPicture::Rows rows =
        crt_picture_.RenderIndexed(p.pixels.data(), p.palette.data(), p.width, p.height, width_, height_);
    // When no row changed, an empty range is passed, yet the encoder still learns of the frame and
    // its time.
    error = encoder_->VideoPixels(t_ns, crt_picture_.pixels(), rows.first, rows.empty() ? rows.first : rows.last);
  } else {
    error = encoder_->Video(t_ns, VideoFrame{p.pixels.data(), p.palette.data(), p.width, p.height});
  }
  return error.empty() ? "" : file_.target() + ": " + error;
}

// Decided numbers never go down, so older pictures can be dropped. The front one is kept, because
// later frames may repeat it.
std::string VideoRecorder::EncodeDecided() {
  for (const auto& [k, index] : decided_) {
    while (pictures_.front().index < index) pictures_.pop_front();
    if (std::string error = Encode(constant_.FrameStartNs(k), pictures_.front()); !error.empty()) return error;
  }
  decided_.clear();
  return "";
}

std::string VideoRecorder::WriteCues(uint64_t end_ns) {
  for (const TimedText& cue : marks_.TakeCues(end_ns)) {
    if (std::string error = encoder_->Subtitle(cue.start_ns, cue.end_ns, cue.text); !error.empty()) {
      return file_.target() + ": " + error;
    }
  }
  return "";
}

std::string VideoRecorder::Frame(uint64_t t_ns, const FrameImage* frame) {
  const uint64_t now = synth_.SampleAt(t_ns);
  // The last kLookahead samples before now are left for a later call. The test also keeps the
  // unsigned subtraction from wrapping near the start.
  if (now > static_cast<uint64_t>(SpeakerSynth::kLookahead)) {
    if (std::string error = RenderTo(now - SpeakerSynth::kLookahead); !error.empty()) return error;
  }
  if (std::string error = WriteCues(UINT64_MAX); !error.empty()) return error;
  const size_t size = static_cast<size_t>(frame->width) * frame->height;
  // A repeated frame is not encoded, as the earlier one stays on screen until the next. Sound and
  // cues were handled above, so they move on even while the picture stands still.
  if (have_last_ && last_.width == frame->width && std::memcmp(last_.pixels.data(), frame->pixels, size) == 0 &&
      std::memcmp(last_.palette.data(), frame->palette, sizeof last_.palette) == 0) {
    return "";
  }
  last_.pixels.assign(frame->pixels, frame->pixels + size);
  std::memcpy(last_.palette.data(), frame->palette, sizeof last_.palette);
  last_.width = frame->width;
  last_.height = frame->height;
  last_.index = count_++;
  // The first frame stands for the display from the start of the run.
  const uint64_t at = have_last_ ? t_ns : 0;
  have_last_ = true;
  if (!rate_.constant()) return Encode(at, last_);
  constant_.Add(at, last_.index, &decided_);
  if (std::string error = EncodeDecided(); !error.empty()) return error;
  // Pushed after EncodeDecided, since the frames decided by this Add can refer to earlier pictures
  // alone.
  pictures_.push_back(last_);
  return "";
}

// Renders nothing itself: the change is heard when Frame or Finish next renders, and encoding
// errors come out there.
std::string VideoRecorder::Speaker(uint64_t t_ns, platform::SpeakerState state) {
  synth_.Change(t_ns, state);
  return "";
}

void VideoRecorder::Event(const platform::Event& event) { marks_.OnEvent(event); }

// The remaining pictures, sound, cues and chapters must all reach the encoder before its own
// Finish, which closes the file. An error returns before Commit.
std::string VideoRecorder::Finish(uint64_t end_ns) {
  if (!have_last_) {
    // Nothing was shown: one black frame, so that the file still has its video.
    const std::vector<uint8_t> black(kFrameWidth * kFrameHeight, 0);
    const std::array<uint32_t, 256> palette{};
    FrameImage image{black.data(), palette.data()};
    if (std::string error = Frame(0, &image); !error.empty()) return error;
  }
  if (rate_.constant()) {
    constant_.Finish(end_ns, &decided_);
    if (std::string error = EncodeDecided(); !error.empty()) return error;
  }
  // No speaker change can follow, so nothing is held back for the lookahead here.
  if (std::string error = RenderTo(SamplesFor(end_ns, kRate)); !error.empty()) return error;
  if (std::string error = WriteCues(end_ns); !error.empty()) return error;
  for (const TimedText& c : marks_.Chapters(end_ns)) encoder_->Chapter(c.start_ns, c.end_ns, c.text);
  if (std::string error = encoder_->Finish(end_ns); !error.empty()) return file_.target() + ": " + error;
  // The encoder is destroyed before Commit, so that it is done with the temporary file by then.
  encoder_.reset();
  return file_.Commit();
}

}  // namespace host
