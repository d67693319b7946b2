// The interface of the video module, quadshow-video.so: the one piece of quadshow that links
// FFmpeg's libraries, loaded only when a video is recorded. The module and the program are
// built together, so the interface is a C++ class; kVideoInterface guards against a module
// of another build.
//
// The encoder takes the distinct frames at their virtual times and the sound as
// consecutive samples from time 0, and writes one file by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

constexpr int kVideoInterface = 2;
constexpr const char* kVideoModule = "quadshow-video.so";
constexpr const char* kVideoFactory = "quadshow_make_video_encoder";

struct VideoSettings {
  std::string path;       // the file to write
  std::string format;     // "mp4", "matroska" or "webm"
  int scale_x = 5;        // each pixel scale_x x scale_y
  int scale_y = 6;
  int sample_rate = 48000;
  bool seekable = true;   // a regular file, which may be read back to put the index first
  // The frames come as pixels at the video's size (VideoPixels), not as indices (Video).
  bool pixels = false;
};

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // Each returns "" or a one-line reason.
  virtual std::string Open(const VideoSettings& settings) = 0;
  // 320 x 200 indices and 256 colours 0x00RRGGBB; shown from t_ns until the next frame.
  virtual std::string Video(uint64_t t_ns, const uint8_t* pixels, const uint32_t* palette) = 0;
  // The picture at the video's size, 0x00RRGGBB, of which only rows [first_row, last_row)
  // changed since the last frame (every row at the first); shown from t_ns until the next.
  virtual std::string VideoPixels(uint64_t t_ns, const uint32_t* pixels, int first_row, int last_row) = 0;
  // The next count mono samples in [-1, 1].
  virtual std::string Audio(const float* samples, size_t count) = 0;
  // The last frame lasts until end_ns; writes the rest and closes the file.
  virtual std::string Finish(uint64_t end_ns) = 0;
};

using MakeVideoEncoder = VideoEncoder* (*)(int interface);

}  // namespace host
