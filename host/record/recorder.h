// Recorders: files made from what a front end is shown, fed by the same frame and speaker
// calls as the front end itself, so that any front end records while it shows.
//
// Invariants:
// - A recorder writes through an AtomicFile: its target appears only when Finish succeeds,
//   and a failed or abandoned recording leaves no file under the target's name.
// - Times are virtual nanoseconds since the start of the run; the recording covers the run
//   from 0 to the end time given to Finish, whatever frame was first.
// - Frames and speaker changes arrive in the order of their times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/render/look.h"
#include "host/run/sound_setting.h"
#include "platform/host.h"
#include "platform/vga/registers.h"

namespace host {

using platform::vga::kFrameHeight;
using platform::vga::kFrameWidth;

// The one size that holds both of what the display shows: the text screen's 640 x 400
// pixels (80 x 25 cells of 8 x 16), and the graphics' 320 x 200 as the adapter scans them
// out, each pixel 2 x 2. Every recording of pictures is made at a whole multiple of it.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 400;

// One frame as the display shows it: colour indices and the 256 colours they stand for,
// 320 x 200 of the graphics (the DAC's colours), or 640 x 400 of the text screen (the
// colours it uses, in the order they first appear).
struct FrameImage {
  const uint8_t* pixels = nullptr;
  const uint32_t* palette = nullptr;  // 0x00RRGGBB
  int width = kFrameWidth;
  int height = kFrameHeight;
  bool text() const { return width == kScreenWidth; }
};

// The 640 x 400 text screen as indices into the colours it uses (at most 256: a text screen
// has 16); palette is filled with them, the rest black.
void IndexTextScreen(const uint32_t* xrgb, uint8_t* pixels, uint32_t* palette);

// Nearest source index for each of out output positions when size source positions are
// stretched over them: out[i] = i * size / out (so a whole multiple repeats each one).
std::vector<int> NearestIndices(int size, int out);

// A run that ends by itself on the text screen is recorded on for this long after its end,
// showing it (as the PC's display went on showing it), in every format alike: long enough
// to read the closing line, short enough not to feel stuck.
constexpr uint64_t kTextScreenHoldNs = 3'000'000'000;

// A recording's frames at a constant rate: rate_num / rate_den frames a second.
struct FrameRate {
  int num = 0;  // 0: each picture at its own time
  int den = 1;
  bool constant() const { return num > 0; }
};

enum class RecordAspect {
  kFourThree,  // a GIF in the display's 4:3 shape (each graphics pixel 5N x 6N)
  kSquare,     // a GIF of square pixels, 320N x 200N
};

// How the recordings are to be made, from the command line; made with the run's sound
// setting, which every recording of sound reads.
struct RecordSettings {
  explicit RecordSettings(const SoundSetting& sound) : sound(sound) {}

  std::string record;       // FILE.gif, FILE.mp4|.mkv|.webm, or a folder for PNG frames
  std::string audio;        // FILE.wav
  std::string subtitles;    // FILE.vtt: the show's words as WebVTT cues
  int scale = 1;            // the picture N times the size of the format's own
  RecordAspect aspect = RecordAspect::kFourThree;  // GIF
  FrameRate rate;           // video: a constant rate, or each picture at its own time
  SoundSetting sound;       // the WAV's and a video's sound track
  // crt: a video or the frames at the output size (each pixel 5N x 6N) in the crt look.
  Look look = Look::kPlain;
};

class Recorder {
 public:
  virtual ~Recorder() = default;
  virtual bool WantsFrames() const { return true; }
  // Each returns "" or the one-line reason why the recording cannot go on.
  // At the start of each frame; frame is null for a recorder that wants no frames.
  virtual std::string Frame(uint64_t /*t_ns*/, const FrameImage* /*frame*/) { return ""; }
  virtual std::string Speaker(uint64_t /*t_ns*/, platform::SpeakerState /*state*/) { return ""; }
  // An event of the trace, at its time (stages, transitions, the show's words).
  virtual void Event(const platform::Event& /*event*/) {}
  // Completes the recording up to end_ns and puts the file into place.
  virtual std::string Finish(uint64_t end_ns) = 0;
  // What was recorded, for the progress line ("show.gif").
  virtual std::string Name() const = 0;
};

}  // namespace host
