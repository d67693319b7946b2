// The interface of the video module, quadshow-video.so: the one piece of quadshow that links
// FFmpeg's libraries, loaded only when a video is recorded. The module and the program are
// built together, so the interface is a C++ class; kVideoInterface guards against a module
// of another build.
//
// The encoder takes the distinct frames at their virtual times (or at a constant rate), the
// sound as consecutive samples from time 0, chapters and subtitle cues, and writes one file
// by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

constexpr int kVideoInterface = 3;
constexpr const char* kVideoModule = "quadshow-video.so";
constexpr const char* kVideoFactory = "quadshow_make_video_encoder";

struct VideoSettings {
  std::string path;       // the file to write
  std::string format;     // "mp4", "matroska" or "webm"
  bool lossless = false;  // FFV1 and FLAC (Matroska), else H.264 and AAC or VP9 and Opus
  int width = 1920;       // the picture, a whole multiple of each frame given
  int height = 1200;
  int rate_num = 0;       // a constant rate of rate_num / rate_den frames a second, each frame
  int rate_den = 1;       // given at a multiple of its period; 0: each frame at its own time
  int sample_rate = 48000;
  bool subtitles = false; // a subtitle track (Matroska, MP4)
  bool seekable = true;   // a regular file, which may be read back to put the index first
  // The frames come as pixels at the video's size (VideoPixels), not as indices (Video), in
  // the display's 4:3 of square pixels.
  bool pixels = false;
};

// A frame of the display: width x height colour indices (320 x 200 of the graphics, 640 x
// 400 of the text screen) and the 256 colours 0x00RRGGBB they stand for.
struct VideoFrame {
  const uint8_t* pixels = nullptr;
  const uint32_t* palette = nullptr;
  int width = 0;
  int height = 0;
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // Each returns "" or a one-line reason.
  virtual std::string Open(const VideoSettings& settings) = 0;
  // Shown from t_ns until the next frame, each pixel of the frame stretched over a block of
  // the picture; the picture is shown at 4:3 (its sample aspect, 5:6 unless pixels).
  virtual std::string Video(uint64_t t_ns, const VideoFrame& frame) = 0;
  // The picture at the video's size, 0x00RRGGBB, of which only rows [first_row, last_row)
  // changed since the last frame (every row at the first); shown from t_ns until the next.
  virtual std::string VideoPixels(uint64_t t_ns, const uint32_t* pixels, int first_row, int last_row) = 0;
  // The next count mono samples from time 0.
  virtual std::string Audio(const int16_t* samples, size_t count) = 0;
  // A cue of the subtitle track, given when it ends, in the order of their starts.
  virtual std::string Subtitle(uint64_t start_ns, uint64_t end_ns, const std::string& text) = 0;
  // A chapter, in the order of their starts; all given before Finish.
  virtual void Chapter(uint64_t start_ns, uint64_t end_ns, const std::string& title) = 0;
  // The last frame lasts until end_ns; writes the rest and closes the file.
  virtual std::string Finish(uint64_t end_ns) = 0;
};

using MakeVideoEncoder = VideoEncoder* (*)(int interface);

}  // namespace host
