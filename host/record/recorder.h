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

#include "host/realtime/look.h"
#include "platform/host.h"
#include "platform/vga/registers.h"

namespace host {

using platform::vga::kFrameHeight;
using platform::vga::kFrameWidth;

// One frame as the display shows it: 320 x 200 colour indices and the 256 DAC colours.
struct FrameImage {
  const uint8_t* pixels = nullptr;
  const uint32_t* palette = nullptr;  // 0x00RRGGBB
};

// How the recordings are to be made, from the command line.
struct RecordSettings {
  std::string record;       // FILE.gif, FILE.mp4|.mkv|.webm, or a folder for PNG frames
  std::string audio;        // FILE.wav
  int scale = 1;            // each pixel N x N (GIF), or 5N x 6N (video)
  bool aspect = false;      // GIF: each pixel 5N x 6N, the display's 4:3 shape
  bool speaker_filter = true;  // the sound through the small speaker's filter, else the raw wave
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
  // Completes the recording up to end_ns and puts the file into place.
  virtual std::string Finish(uint64_t end_ns) = 0;
  // What was recorded, for the progress line ("show.gif").
  virtual std::string Name() const = 0;
};

}  // namespace host
