// The video module: FFV1 and FLAC (the lossless master), or H.264 or VP9 video and AAC or
// Opus sound, through FFmpeg's libraries.
//
// - Each pixel of a frame (320 x 200 of the graphics, 640 x 400 of the text screen) is a
//   block of the picture, so that the encoder never scales, and the picture is shown at 4:3
//   by its sample aspect (5:6). The master holds the colours themselves (FFV1's RGB); the
//   others go to limited-range BT.709 Y'CbCr 4:2:0 through a table of the 256 colours, each
//   chroma sample the mean of the 2 x 2 block under it, a block that lies inside one
//   graphics pixel since each is an even number of samples wide and tall.
// - Frames carry their virtual times in a time base of 1/125875 s, in which the display's
//   frame period (359200 dots at 25.175 MHz) is exactly 1796 units, or at a constant rate
//   in its own period; each frame lasts until the next, the last until the end of the run.
//   No B-frames, so packets leave the encoder in time order and each packet's duration is
//   known when the next one arrives.
// - A key frame at least every 2 s of virtual time, so that players can seek.
// - The sound starts at time 0 with the first frame: the encoders' priming comes before it
//   (MP4's edit list, WebM's codec delay), never shifting the video.
// - The memory is bounded by the picture's size alone: no frame waits in a queue or a
//   lookahead, and H.264 shares its threads out among the slices of one frame (frame threads
//   would hold a frame each), so that a large picture does not take many times its size.
// - FFmpeg's own messages are kept out of standard error; the last error among them is
//   part of the reason returned.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "host/record/video_encoder.h"

namespace {

constexpr AVRational kTimeBase{1, 125875};
constexpr AVRational kFrameRate{125875, 1796};
constexpr AVRational kNanoseconds{1, 1'000'000'000};
constexpr AVRational kSampleAspect{5, 6};  // the display's pixel: 320 x 200 (or 640 x 400) at 4:3
constexpr int64_t kKeyEveryNs = 2'000'000'000;
constexpr unsigned kMostThreads = 8;  // more gain little at these sizes and cost memory

std::mutex log_mutex;
std::string last_log;

void KeepLog(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::lock_guard<std::mutex> lock(log_mutex);
  last_log = text;
}

std::string Reason(const char* what, int error) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, buf, sizeof buf);
  std::string reason = std::string(what) + ": " + buf;
  std::lock_guard<std::mutex> lock(log_mutex);
  if (!last_log.empty()) reason += " (" + last_log + ")";
  last_log.clear();
  return reason;
}

struct Ycc {
  uint8_t y = 16, cb = 128, cr = 128;
};

Ycc ToYcc(uint32_t rgb) {
  const double r = (rgb >> 16 & 0xFF) / 255.0, g = (rgb >> 8 & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const double cb = (b - y) / 1.8556, cr = (r - y) / 1.5748;
  auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return {clamp(16 + 219 * y), clamp(128 + 224 * cb), clamp(128 + 224 * cr)};
}

// ToYcc as sums of the channels with weights of 16 bits of fraction, for pictures of more
// colours than a table holds (the coefficients are ToYcc's, multiplied out).
constexpr int Weight(double v) { return static_cast<int>(v * 65536 + (v < 0 ? -0.5 : 0.5)); }
constexpr double kLumaScale = 219.0 / 255, kCbScale = 224.0 / 255 / 1.8556, kCrScale = 224.0 / 255 / 1.5748;

[[gnu::always_inline]] inline Ycc FastYcc(uint32_t rgb) {
  const int r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  const int y = Weight(0.2126 * kLumaScale) * r + Weight(0.7152 * kLumaScale) * g + Weight(0.0722 * kLumaScale) * b;
  const int cb = Weight(-0.2126 * kCbScale) * r + Weight(-0.7152 * kCbScale) * g + Weight(0.9278 * kCbScale) * b;
  const int cr = Weight(0.7874 * kCrScale) * r + Weight(-0.7152 * kCrScale) * g + Weight(-0.0722 * kCrScale) * b;
  auto fixed = [](int base, int v) { return static_cast<uint8_t>(std::clamp(base + ((v + 32768) >> 16), 0, 255)); };
  return {fixed(16, y), fixed(128, cb), fixed(128, cr)};
}

// FastYcc's luma of a row; it needs no clamp (16 to 235 for any colour), which lets the
// compiler make the loop vector steps.
[[gnu::optimize("tree-vectorize")]] void LumaRow(const uint32_t* src, uint8_t* luma, int width) {
  constexpr int kR = Weight(0.2126 * kLumaScale), kG = Weight(0.7152 * kLumaScale), kB = Weight(0.0722 * kLumaScale);
  for (int x = 0; x < width; ++x) {
    const int r = src[x] >> 16 & 0xFF, g = src[x] >> 8 & 0xFF, b = src[x] & 0xFF;
    luma[x] = static_cast<uint8_t>(16 + ((kR * r + kG * g + kB * b + 32768) >> 16));
  }
}


// The sample entry of a 3GPP text track (MP4's subtitles): no display flags, centred at the
// bottom, no background, a box the track's own, one style (font 1, 18 pixels, white), and a
// font table naming font 1 "Sans-Serif".
constexpr uint8_t kTextSampleEntry[] = {
    0, 0, 0, 0, 0x01, 0xFF, 0, 0, 0, 0,                       // flags, justification, background
    0, 0, 0, 0, 0, 0, 0, 0,                                   // box
    0, 0, 0, 0, 0, 1, 0, 0x12, 0xFF, 0xFF, 0xFF, 0xFF,        // style
    0, 0, 0, 23, 'f', 't', 'a', 'b', 0, 1, 0, 1, 10,          // font table
    'S', 'a', 'n', 's', '-', 'S', 'e', 'r', 'i', 'f'};

class FfmpegEncoder final : public host::VideoEncoder {
 public:
  ~FfmpegEncoder() override {
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    av_packet_free(&held_);
    if (format_ != nullptr) {
      if (format_->pb != nullptr) avio_closep(&format_->pb);
      avformat_free_context(format_);
    }
  }

  std::string Open(const host::VideoSettings& s) override {
    av_log_set_callback(KeepLog);
    settings_ = s;
    int error = avformat_alloc_output_context2(&format_, nullptr, s.format.c_str(), s.path.c_str());
    if (error < 0) return Reason("no such container", error);
    // The same run makes the same file: no random track and segment ids, no library version.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    time_base_ = s.rate_num > 0 ? AVRational{s.rate_den, s.rate_num} : kTimeBase;
    const bool webm = s.format == "webm";
    if (std::string e = OpenVideo(webm); !e.empty()) return e;
    if (std::string e = OpenAudio(webm, s.sample_rate); !e.empty()) return e;
    if (s.subtitles && s.format != "webm") OpenSubtitles();
    picture_ = av_frame_alloc();
    sound_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    held_ = av_packet_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = video_->width;
    picture_->height = video_->height;
    if ((error = av_frame_get_buffer(picture_, 0)) < 0) return Reason("frame", error);
    if ((error = avio_open(&format_->pb, s.path.c_str(), AVIO_FLAG_WRITE)) < 0) return Reason("open", error);
    AVDictionary* options = nullptr;
    // The index first, so that a browser can play the file while it loads.
    if (s.format == "mp4" && s.seekable) av_dict_set(&options, "movflags", "+faststart", 0);
    // The video starts at 0; Opus's pre-skip is the codec delay of its own track, not a shift
    // of every track.
    format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    error = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (error < 0) return Reason("header", error);
    return "";
  }

  std::string Video(uint64_t t_ns, const host::VideoFrame& frame) override {
    const int error = av_frame_make_writable(picture_);
    if (error < 0) return Reason("frame", error);
    Convert(frame);
    return Send(t_ns);
  }

  std::string VideoPixels(uint64_t t_ns, const uint32_t* pixels, int first_row, int last_row) override {
    const int error = av_frame_make_writable(picture_);
    if (error < 0) return Reason("frame", error);
    if (settings_.lossless) {
      CopyPixels(pixels, first_row, last_row);
    } else {
      ConvertPixels(pixels, first_row, last_row);
    }
    return Send(t_ns);
  }

  std::string Send(uint64_t t_ns) {
    int64_t pts = ToTimeBase(t_ns);
    if (pts <= last_pts_) pts = last_pts_ + 1;
    last_pts_ = pts;
    int error = 0;
    picture_->pts = pts;
    const bool key = last_key_ns_ < 0 || static_cast<int64_t>(t_ns) - last_key_ns_ >= kKeyEveryNs;
    if (key) last_key_ns_ = static_cast<int64_t>(t_ns);
    picture_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if ((error = avcodec_send_frame(video_, picture_)) < 0) return Reason("video encoder", error);
    return DrainVideo(-1);
  }

  std::string Audio(const int16_t* samples, size_t count) override {
    waiting_.insert(waiting_.end(), samples, samples + count);
    size_t used = 0;
    while (waiting_.size() - used >= static_cast<size_t>(audio_frame_)) {
      if (std::string e = SendSound(waiting_.data() + used, audio_frame_); !e.empty()) return e;
      used += audio_frame_;
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<ptrdiff_t>(used));
    return "";
  }

  std::string Subtitle(uint64_t start_ns, uint64_t end_ns, const std::string& text) override {
    if (subtitle_stream_ == nullptr || text.empty()) return "";
    const bool mp4 = subtitle_stream_->codecpar->codec_id == AV_CODEC_ID_MOV_TEXT;
    const size_t size = std::min<size_t>(text.size(), 4096);
    if (av_new_packet(packet_, static_cast<int>(size + (mp4 ? 2 : 0))) < 0) return "subtitle: out of memory";
    uint8_t* data = packet_->data;
    if (mp4) {
      // A text sample: its length, then the text.
      *data++ = static_cast<uint8_t>(size >> 8);
      *data++ = static_cast<uint8_t>(size);
    }
    std::memcpy(data, text.data(), size);
    const AVRational ms{1, 1000};
    packet_->pts = packet_->dts = av_rescale_q(static_cast<int64_t>(start_ns), kNanoseconds, ms);
    packet_->duration = std::max<int64_t>(av_rescale_q(static_cast<int64_t>(end_ns), kNanoseconds, ms) - packet_->pts, 1);
    packet_->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(packet_, ms, subtitle_stream_->time_base);
    packet_->stream_index = subtitle_stream_->index;
    const int error = av_interleaved_write_frame(format_, packet_);
    return error < 0 ? Reason("write", error) : "";
  }

  void Chapter(uint64_t start_ns, uint64_t end_ns, const std::string& title) override {
    chapters_.push_back({start_ns, end_ns, title});
  }

  std::string Finish(uint64_t end_ns) override {
    if (!waiting_.empty()) {
      if (!(audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
        waiting_.resize(audio_frame_, 0);
      }
      if (std::string e = SendSound(waiting_.data(), static_cast<int>(waiting_.size())); !e.empty()) return e;
      waiting_.clear();
    }
    int error = avcodec_send_frame(audio_, nullptr);
    if (error < 0) return Reason("audio encoder", error);
    if (std::string e = DrainAudio(); !e.empty()) return e;
    if ((error = avcodec_send_frame(video_, nullptr)) < 0) return Reason("video encoder", error);
    if (std::string e = DrainVideo(ToTimeBase(end_ns)); !e.empty()) return e;
    if (std::string e = AddChapters(); !e.empty()) return e;
    if ((error = av_write_trailer(format_)) < 0) return Reason("index", error);
    if (format_->pb->error < 0) return Reason("write", format_->pb->error);
    if ((error = avio_closep(&format_->pb)) < 0) return Reason("close", error);
    return "";
  }

 private:
  struct Mark {
    uint64_t start_ns, end_ns;
    std::string title;
  };

  int64_t ToTimeBase(uint64_t t_ns) const {
    return av_rescale_q_rnd(static_cast<int64_t>(t_ns), kNanoseconds, time_base_, AV_ROUND_NEAR_INF);
  }

  std::string OpenVideo(bool webm) {
    const char* name = settings_.lossless ? "ffv1" : webm ? "libvpx-vp9" : "libx264";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr && !settings_.lossless) codec = avcodec_find_encoder(webm ? AV_CODEC_ID_VP9 : AV_CODEC_ID_H264);
    if (codec == nullptr) return std::string("FFmpeg has no ") + (settings_.lossless ? "FFV1" : webm ? "VP9" : "H.264") + " encoder";
    video_ = avcodec_alloc_context3(codec);
    video_->width = settings_.width;
    video_->height = settings_.height;
    video_->pix_fmt = settings_.lossless ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    video_->time_base = time_base_;
    video_->framerate = settings_.rate_num > 0 ? AVRational{settings_.rate_num, settings_.rate_den} : kFrameRate;
    // The look's pictures are 4:3 of square pixels; the frames' blocks are 5:6.
    const AVRational aspect = settings_.pixels ? AVRational{1, 1} : kSampleAspect;
    video_->sample_aspect_ratio = aspect;
    video_->max_b_frames = 0;
    video_->gop_size = 600;
    video_->color_primaries = AVCOL_PRI_BT709;
    if (settings_.lossless) {
      video_->colorspace = AVCOL_SPC_RGB;  // the colours themselves, as sRGB
      video_->color_trc = AVCOL_TRC_IEC61966_2_1;
    } else {
      video_->color_range = AVCOL_RANGE_MPEG;
      video_->colorspace = AVCOL_SPC_BT709;
      video_->color_trc = AVCOL_TRC_BT709;
    }
    video_->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (settings_.lossless) {
      // Version 3: slices coded in parallel, each with a checksum, so that an archive can
      // tell a damaged frame.
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slices", "24", 0);
      av_dict_set(&options, "slicecrc", "1", 0);
      av_dict_set(&options, "coder", "rice", 0);
      video_->gop_size = 1;
    } else if (webm) {
      // Real-time speed; the constant quality keeps the blocks of pixels sharp.
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      av_dict_set(&options, "lag-in-frames", "0", 0);
      av_dict_set(&options, "crf", "16", 0);
      av_dict_set(&options, "tile-columns", "2", 0);
      video_->bit_rate = 0;
    } else {
      av_dict_set(&options, "preset", "ultrafast", 0);
      av_dict_set(&options, "qp", "16", 0);
      av_dict_set(&options, "forced-idr", "1", 0);
      av_dict_set(&options, "x264-params", "sliced-threads=1:sync-lookahead=0:rc-lookahead=0", 0);
    }
    const int error = avcodec_open2(video_, codec, &options);
    av_dict_free(&options);
    if (error < 0) return Reason("video encoder", error);
    video_stream_ = avformat_new_stream(format_, nullptr);
    avcodec_parameters_from_context(video_stream_->codecpar, video_);
    video_stream_->time_base = video_->time_base;
    video_stream_->sample_aspect_ratio = aspect;
    // The track a player is to choose (Matroska's FlagDefault, else 0 for every track).
    video_stream_->disposition = AV_DISPOSITION_DEFAULT;
    if (settings_.rate_num > 0) {
      video_stream_->avg_frame_rate = video_stream_->r_frame_rate = video_->framerate;
    }
    return "";
  }

  std::string OpenAudio(bool webm, int rate) {
    const char* name = settings_.lossless ? "flac" : webm ? "libopus" : "aac";
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr && !settings_.lossless) codec = avcodec_find_encoder(webm ? AV_CODEC_ID_OPUS : AV_CODEC_ID_AAC);
    if (codec == nullptr) return std::string("FFmpeg has no ") + (settings_.lossless ? "FLAC" : webm ? "Opus" : "AAC") + " encoder";
    audio_ = avcodec_alloc_context3(codec);
    audio_->sample_rate = rate;
    av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
      // The WAV's own samples where the codec keeps them, floats where it wants them.
      if (*f == AV_SAMPLE_FMT_S16 || (!settings_.lossless && (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP))) {
        audio_->sample_fmt = *f;
        if (*f == AV_SAMPLE_FMT_S16 && settings_.lossless) break;
      }
    }
    if (!settings_.lossless) audio_->bit_rate = 96000;
    audio_->time_base = {1, rate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (settings_.lossless) av_dict_set(&options, "compression_level", "8", 0);
    const int error = avcodec_open2(audio_, codec, &options);
    av_dict_free(&options);
    if (error < 0) return Reason("audio encoder", error);
    audio_frame_ = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    drop_priming_ = std::strcmp(format_->oformat->name, "matroska") == 0 && codec->id == AV_CODEC_ID_AAC;
    // Matroska's blocks of Opus begin at the first sample decoded, the codec delay before the
    // first one played (which is at 0): the encoder's timestamps are those of the samples
    // played, 6.5 ms earlier. FFmpeg's muxer moves them on by the delay itself from
    // libavformat 59.31 on; before, a block would begin 6.5 ms early, and the sound with it.
    if (codec->id == AV_CODEC_ID_OPUS && avformat_version() < AV_VERSION_INT(59, 31, 0) &&
        (std::strcmp(format_->oformat->name, "webm") == 0 || std::strcmp(format_->oformat->name, "matroska") == 0)) {
      codec_delay_ = audio_->initial_padding;
    }
    audio_stream_ = avformat_new_stream(format_, nullptr);
    avcodec_parameters_from_context(audio_stream_->codecpar, audio_);
    audio_stream_->time_base = audio_->time_base;
    audio_stream_->disposition = AV_DISPOSITION_DEFAULT;
    return "";
  }

  void OpenSubtitles() {
    subtitle_stream_ = avformat_new_stream(format_, nullptr);
    AVCodecParameters* p = subtitle_stream_->codecpar;
    p->codec_type = AVMEDIA_TYPE_SUBTITLE;
    if (settings_.format == "mp4") {
      p->codec_id = AV_CODEC_ID_MOV_TEXT;
      p->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kTextSampleEntry + AV_INPUT_BUFFER_PADDING_SIZE));
      std::memcpy(p->extradata, kTextSampleEntry, sizeof kTextSampleEntry);
      p->extradata_size = sizeof kTextSampleEntry;
      p->width = settings_.width;
      p->height = settings_.height / 8;
    } else {
      p->codec_id = AV_CODEC_ID_SUBRIP;
    }
    subtitle_stream_->time_base = {1, 1000};
    av_dict_set(&subtitle_stream_->metadata, "language", "ger", 0);
  }

  std::string AddChapters() {
    if (chapters_.empty()) return "";
    const AVRational ms{1, 1000};
    format_->chapters = static_cast<AVChapter**>(av_calloc(chapters_.size(), sizeof(AVChapter*)));
    if (format_->chapters == nullptr) return "chapters: out of memory";
    // In milliseconds, as the containers keep them; a chapter shorter than one still begins
    // after the one before (players take two at one time for one), taking the next's first.
    AVChapter* previous = nullptr;
    for (const Mark& m : chapters_) {
      auto* c = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
      if (c == nullptr) return "chapters: out of memory";
      format_->chapters[format_->nb_chapters++] = c;
      c->id = static_cast<int64_t>(format_->nb_chapters);
      c->time_base = ms;
      c->start = av_rescale_q(static_cast<int64_t>(m.start_ns), kNanoseconds, ms);
      if (previous != nullptr) {
        c->start = std::max(c->start, previous->start + 1);
        previous->end = c->start;
      }
      c->end = std::max(av_rescale_q(static_cast<int64_t>(m.end_ns), kNanoseconds, ms), c->start + 1);
      av_dict_set(&c->metadata, "title", m.title.c_str(), 0);
      previous = c;
    }
    return "";
  }

  // The picture at the output size. Only the rows whose pixels changed since the last frame
  // are converted again (all of them when the palette or the kind of frame changed): the
  // picture's planes keep the previous frame, since av_frame_make_writable copies them when
  // it has to make a new buffer.
  void Convert(const host::VideoFrame& f) {
    const bool all = f.width != shown_width_ || std::memcmp(f.palette, shown_palette_, sizeof shown_palette_) != 0;
    const size_t size = static_cast<size_t>(f.width) * f.height;
    if (all) shown_.assign(size, 0);
    changed_.assign(static_cast<size_t>(f.height), 0);
    bool any = all;
    for (int y = 0; y < f.height; ++y) {
      const size_t at = static_cast<size_t>(y) * f.width;
      changed_[y] = all || std::memcmp(f.pixels + at, shown_.data() + at, f.width) != 0;
      any |= changed_[y] != 0;
    }
    if (!any) return;
    std::memcpy(shown_.data(), f.pixels, size);
    std::memcpy(shown_palette_, f.palette, sizeof shown_palette_);
    shown_width_ = f.width;
    const int fx = video_->width / f.width, fy = video_->height / f.height;
    if (settings_.lossless) {
      ConvertRgb(f, fx, fy);
    } else {
      ConvertYcc(f, fx, fy);
    }
  }

  void ConvertRgb(const host::VideoFrame& f, int fx, int fy) {
    for (int y = 0; y < f.height; ++y) {
      if (!changed_[y]) continue;
      const uint8_t* src = f.pixels + static_cast<size_t>(y) * f.width;
      auto* first = reinterpret_cast<uint32_t*>(picture_->data[0] + static_cast<ptrdiff_t>(y * fy) * picture_->linesize[0]);
      uint32_t* out = first;
      for (int x = 0; x < f.width; ++x) {
        const uint32_t c = f.palette[src[x]] & 0xFFFFFF;
        for (int k = 0; k < fx; ++k) *out++ = c;
      }
      for (int k = 1; k < fy; ++k) {
        std::memcpy(picture_->data[0] + static_cast<ptrdiff_t>(y * fy + k) * picture_->linesize[0], first,
                    sizeof(uint32_t) * video_->width);
      }
    }
  }

  void ConvertYcc(const host::VideoFrame& f, int fx, int fy) {
    Ycc table[256];
    for (int i = 0; i < 256; ++i) table[i] = ToYcc(f.palette[i]);
    const int width = video_->width, height = video_->height;
    row_.resize(width);
    for (int y = 0; y < f.height; ++y) {
      if (!changed_[y]) continue;
      const uint8_t* src = f.pixels + static_cast<size_t>(y) * f.width;
      uint8_t* out = row_.data();
      for (int x = 0; x < f.width; ++x) {
        std::memset(out, table[src[x]].y, fx);
        out += fx;
      }
      for (int k = 0; k < fy; ++k) {
        std::memcpy(picture_->data[0] + static_cast<ptrdiff_t>(y * fy + k) * picture_->linesize[0], row_.data(), width);
      }
    }
    // Chroma: each sample averages the four frame pixels under its 2 x 2 block.
    const int chroma_width = width / 2, chroma_height = height / 2;
    column_a_.resize(chroma_width);
    column_b_.resize(chroma_width);
    for (int c = 0; c < chroma_width; ++c) {
      column_a_[c] = 2 * c / fx;
      column_b_[c] = (2 * c + 1) / fx;
    }
    int previous_a = -1, previous_b = -1;
    for (int c = 0; c < chroma_height; ++c) {
      const int ra = 2 * c / fy, rb = (2 * c + 1) / fy;
      if (!changed_[ra] && !changed_[rb]) continue;
      uint8_t* cb = picture_->data[1] + static_cast<ptrdiff_t>(c) * picture_->linesize[1];
      uint8_t* cr = picture_->data[2] + static_cast<ptrdiff_t>(c) * picture_->linesize[2];
      if (ra == previous_a && rb == previous_b) {
        std::memcpy(cb, cb - picture_->linesize[1], chroma_width);
        std::memcpy(cr, cr - picture_->linesize[2], chroma_width);
        continue;
      }
      previous_a = ra;
      previous_b = rb;
      const uint8_t* top = f.pixels + static_cast<size_t>(ra) * f.width;
      const uint8_t* bottom = f.pixels + static_cast<size_t>(rb) * f.width;
      for (int x = 0; x < chroma_width; ++x) {
        const Ycc& p = table[top[column_a_[x]]];
        const Ycc& q = table[top[column_b_[x]]];
        const Ycc& r = table[bottom[column_a_[x]]];
        const Ycc& s = table[bottom[column_b_[x]]];
        cb[x] = static_cast<uint8_t>((p.cb + q.cb + r.cb + s.cb + 2) >> 2);
        cr[x] = static_cast<uint8_t>((p.cr + q.cr + r.cr + s.cr + 2) >> 2);
      }
    }
  }

  // Pixels at the video's size to Y'CbCr 4:2:0, the rows [first_row, last_row) and the
  // chroma rows they touch; each chroma sample from the four pixels under it.
  void ConvertPixels(const uint32_t* pixels, int first_row, int last_row) {
    const int width = video_->width, height = video_->height;
    const size_t row_bytes = static_cast<size_t>(width) * sizeof(uint32_t);
    // Rows between two that changed may not have: those are left as they are.
    const bool first = shown_pixels_.empty();
    shown_pixels_.resize(static_cast<size_t>(width) * height);
    pixel_row_changed_.assign(height, 0);
    for (int y = first_row; y < last_row; ++y) {
      const uint32_t* src = pixels + static_cast<size_t>(y) * width;
      uint32_t* shown = shown_pixels_.data() + static_cast<size_t>(y) * width;
      if (!first && std::memcmp(src, shown, row_bytes) == 0) continue;
      std::memcpy(shown, src, row_bytes);
      pixel_row_changed_[y] = 1;
      uint8_t* luma = picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0];
      LumaRow(src, luma, width);
    }
    for (int c = first_row / 2; c < (std::min(last_row, height) + 1) / 2; ++c) {
      if (pixel_row_changed_[2 * c] == 0 && (2 * c + 1 >= height || pixel_row_changed_[2 * c + 1] == 0)) continue;
      const uint32_t* top = pixels + static_cast<size_t>(2 * c) * width;
      const uint32_t* bottom = top + (2 * c + 1 < height ? width : 0);
      uint8_t* cb = picture_->data[1] + static_cast<ptrdiff_t>(c) * picture_->linesize[1];
      uint8_t* cr = picture_->data[2] + static_cast<ptrdiff_t>(c) * picture_->linesize[2];
      for (int x = 0; x < width / 2; ++x) {
        const uint32_t p = top[2 * x], q = top[2 * x + 1], r = bottom[2 * x], t = bottom[2 * x + 1];
        // The average colour of the four, each channel rounded.
        const auto mean = [&](int shift) {
          return ((p >> shift & 0xFF) + (q >> shift & 0xFF) + (r >> shift & 0xFF) + (t >> shift & 0xFF) + 2) >> 2;
        };
        const Ycc v = FastYcc(mean(16) << 16 | mean(8) << 8 | mean(0));
        cb[x] = v.cb;
        cr[x] = v.cr;
      }
    }
  }

  // Pixels at the video's size into the master's RGB plane, the rows [first_row, last_row).
  void CopyPixels(const uint32_t* pixels, int first_row, int last_row) {
    for (int y = first_row; y < last_row && y < video_->height; ++y) {
      auto* out = reinterpret_cast<uint32_t*>(picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0]);
      const uint32_t* src = pixels + static_cast<size_t>(y) * video_->width;
      for (int x = 0; x < video_->width; ++x) out[x] = src[x] & 0xFFFFFF;
    }
  }

  std::string SendSound(const int16_t* samples, int count) {
    av_frame_unref(sound_);
    sound_->format = audio_->sample_fmt;
    sound_->sample_rate = audio_->sample_rate;
    av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    sound_->nb_samples = count;
    int error = av_frame_get_buffer(sound_, 0);
    if (error < 0) return Reason("audio frame", error);
    if (audio_->sample_fmt == AV_SAMPLE_FMT_S16 || audio_->sample_fmt == AV_SAMPLE_FMT_S16P) {
      std::memcpy(sound_->data[0], samples, sizeof(int16_t) * count);
    } else {
      auto* out = reinterpret_cast<float*>(sound_->data[0]);
      for (int i = 0; i < count; ++i) out[i] = samples[i] / 32768.0f;
    }
    sound_->pts = audio_pts_;
    audio_pts_ += count;
    if ((error = avcodec_send_frame(audio_, sound_)) < 0) return Reason("audio encoder", error);
    return DrainAudio();
  }

  std::string DrainAudio() {
    for (;;) {
      const int error = avcodec_receive_packet(audio_, packet_);
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return "";
      if (error < 0) return Reason("audio encoder", error);
      // The AAC encoder's priming comes before time 0. MP4 hides it with an edit list;
      // Matroska would shift every stream by it instead, so there it is left out (the show
      // is silent at its start).
      if (drop_priming_ && packet_->pts + packet_->duration <= 0) {
        av_packet_unref(packet_);
        continue;
      }
      packet_->pts += codec_delay_;
      packet_->dts += codec_delay_;
      av_packet_rescale_ts(packet_, audio_->time_base, audio_stream_->time_base);
      packet_->stream_index = audio_stream_->index;
      if (const int e = av_interleaved_write_frame(format_, packet_); e < 0) return Reason("write", e);
    }
  }

  // Writes the packet held back once the next one gives its duration; at the end (end >= 0)
  // the last one lasts until end.
  std::string DrainVideo(int64_t end) {
    for (;;) {
      const int error = avcodec_receive_packet(video_, packet_);
      if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) break;
      if (error < 0) return Reason("video encoder", error);
      if (holding_) {
        held_->duration = packet_->pts - held_->pts;
        if (std::string e = WriteHeld(); !e.empty()) return e;
      }
      av_packet_move_ref(held_, packet_);
      holding_ = true;
    }
    if (end >= 0 && holding_) {
      held_->duration = std::max<int64_t>(end - held_->pts, 1);
      return WriteHeld();
    }
    return "";
  }

  std::string WriteHeld() {
    holding_ = false;
    av_packet_rescale_ts(held_, video_->time_base, video_stream_->time_base);
    held_->stream_index = video_stream_->index;
    const int error = av_interleaved_write_frame(format_, held_);
    av_packet_unref(held_);
    return error < 0 ? Reason("write", error) : "";
  }

  host::VideoSettings settings_;
  AVRational time_base_ = kTimeBase;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVStream* subtitle_stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPacket* held_ = nullptr;
  bool holding_ = false;
  bool drop_priming_ = false;
  int64_t codec_delay_ = 0;  // samples added to the sound's timestamps (OpenAudio)
  int64_t last_pts_ = -1;
  int64_t last_key_ns_ = -1;
  int audio_frame_ = 1024;
  int64_t audio_pts_ = 0;
  std::vector<int16_t> waiting_;
  std::vector<Mark> chapters_;
  std::vector<uint8_t> row_;
  std::vector<int> column_a_, column_b_;
  std::vector<uint8_t> shown_;  // the pixels and palette the picture's planes hold
  uint32_t shown_palette_[256] = {};
  int shown_width_ = 0;
  std::vector<uint8_t> changed_;
  std::vector<uint32_t> shown_pixels_;  // the pixels the planes hold, for VideoPixels
  std::vector<uint8_t> pixel_row_changed_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) host::VideoEncoder* quadshow_make_video_encoder(int interface) {
  if (interface != host::kVideoInterface) return nullptr;
  return new FfmpegEncoder();
}
