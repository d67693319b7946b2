// Test support for recordings: the trace's times, the frame folder's list, PNG frames as
// colours, WAV samples, and an independent GIF decoder (Pillow) and ffprobe/ffmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace record_testing {

struct TraceTimes {
  double end_s = -1;                          // the exit event
  std::vector<std::pair<double, int>> tones;  // (t, hz)
  std::vector<std::pair<double, int>> stages; // (t, step)
  std::vector<double> opens;
  std::vector<double> closes;
  std::vector<double> messages;
  std::vector<double> console_lines;  // those that are not empty
};
TraceTimes ReadTraceTimes(const std::string& path);

// frames.txt: each frame's virtual time, in order.
std::vector<double> ReadFrameTimes(const std::string& folder);

// A 320 x 200 PNG frame as 0xRRGGBB colours; empty when unreadable.
std::vector<uint32_t> PngColours(const std::string& path);

struct Wav {
  bool valid = false;
  int rate = 0, channels = 0, bits = 0;
  std::vector<int16_t> samples;
};
Wav ReadWav(const std::string& path);

// The Python that has Pillow, or "" (the test is then skipped).
std::string PythonWithPillow();

struct GifDecoded {
  std::vector<int> durations_ms;
  std::vector<std::vector<uint32_t>> frames;  // the canvas after each frame asked for
  int width = 0, height = 0;
  std::string error;
};
GifDecoded DecodeGif(const std::string& gif, const std::vector<int>& frames);

bool HaveProgram(const std::string& name);

}  // namespace record_testing
