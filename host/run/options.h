// The command line of quadshow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/run/key_script.h"
#include "host/run/presentation.h"
#include "host/run/sound_setting.h"
#include "platform/profile.h"
#include "platform/time_of_day.h"

namespace host {

struct Options {
  std::string dir = ".";
  bool dir_given = false;  // by --dir or the run file: played as it is, never the bundled set
  // Images (or picture files) made into the pictures in memory; the other places from the
  // folder given, else the bundled pictures.
  std::vector<std::string> pictures;
  // Their digests (file_digest.h) when known, one a picture: a replay checked them.
  std::vector<std::string> picture_digests;
  // The bundled pictures, wherever they are installed (a run file's `pictures bundled`).
  bool bundled_pictures = false;
  std::string frontend = "auto";
  const platform::Profile* profile = &platform::DefaultProfile();
  std::optional<platform::TimeOfDay> time;  // default: the host's local time
  std::optional<uint64_t> seed;
  uint16_t open_slot = 0;
  uint16_t close_slot = 0;
  std::optional<std::string> keys;
  std::optional<uint64_t> until_ns;
  std::string trace;
  std::string dump;
  std::string save_keys;               // write the run file here at the end
  std::string replay;                  // the run file this run was made from
  std::optional<ScriptTime> start_at;  // headless up to here, then in real time
  // How the picture is presented: the window's scale, aspect, full screen and scaling, and
  // the look wherever the picture is shown at a size of its own.
  Presentation presentation;
  bool overview = false;  // the window starts with the overview
  // Started from the desktop entry: screenshots go into the pictures folder's quadshow/.
  bool desktop = false;
  // How the speaker sounds, live and in every recording of sound.
  SoundSetting sound;
  bool mute = false;  // no sound in the live front ends
  // Headless without --until: the run ends once no scripted key has come for this long.
  std::optional<uint64_t> idle_limit_ns;
  // terminal front end
  std::string terminal_colors = "auto";     // auto, truecolor, 256, 16
  std::string terminal_graphics = "auto";  // auto, symbols, sixel, kitty
  std::string record;       // FILE.gif, FILE.mp4|.mkv|.webm, or a folder of PNG frames
  std::string audio;        // FILE.wav
  std::string record_subtitles;  // FILE.vtt
  int record_scale = 1;
  bool record_square = false;    // a GIF of square pixels, not 4:3
  int record_fps_num = 0;        // a video at a constant rate of num / den frames a second
  int record_fps_den = 1;
};

// A headless run without --until ends after this long without a scripted key.
constexpr uint64_t kIdleLimitNs = 600ull * 1000000000ull;

constexpr int kExitUsage = 64;  // a bad option
// Standard output, the trace or a dump could not be written: the run time's "disk write
// error", the status of a failed write of the show's own console lines.
constexpr int kExitWriteFailed = 101;

// --record-fps: a whole number of frames a second from 10 to 240, or 23.976, 29.97 or 59.94
// (n x 1000 / 1001), as num / den; false for anything else.
bool ParseFrameRate(const std::string& text, int* num, int* den);

// Parses the command line into options. Returns -1 when the show is to run; otherwise the
// exit status (0 after --help or --version, 64 for a bad option, with its one-line message
// written to standard error).
int ParseOptions(int argc, const char* const* argv, Options* options);

}  // namespace host
