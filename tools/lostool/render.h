// Drawing picture files with the show's own loaders on a fresh emulated PC.
//
// Invariants:
// - Each call resets the machine it works on, attaches a host of its own for the call only,
//   sets a screen up as the show does (Init(640)) and detaches the host before it returns,
//   so nothing of an earlier call survives.
// - Both work on the machine they are given and on a screen of their own, and touch none of
//   the show's globals: given another machine than `platform::pc`, a caller may render or
//   load a set beside a show that runs on the show's PC.
// - A loader that ends through the run-time error stop ends the call with that status and
//   the run-time error line; the screen keeps what was drawn before the stop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/files/png.h"
#include "platform/machine.h"
#include "platform/dos.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/picture.h"

namespace lostool {

struct RenderResult {
  int status = 0;          // 0, or the run-time error's code
  std::string error_line;  // "Runtime error NNN at SSSS:OOOO." when status is not 0
  host::IndexedImage screen;  // the whole 640 x 409 virtual screen with the DAC palette
  Palette6 dac{};             // the DAC after the load, 6-bit
  // Why the file was not loaded at all (it is larger than kPictureLimit), or "".
  std::string refused;
};

struct RenderRequest {
  std::string path;
  uint16_t x = 0;
  uint16_t y = 0;
  std::optional<Format> format;  // by content when absent
  bool with_palette = true;
  // Files in memory, which the path's name opens before any of its folder's (null: none).
  const platform::MemoryFiles* memory = nullptr;
};

RenderResult RenderFile(platform::Machine& machine, const RenderRequest& request);

// The picture set loaded as the show loads it: the show's own picture points and counter
// point, run on the machine given.
struct LoadedSet {
  struct Point {
    std::string file;
    int status = 0;
    std::string error_line;
    bool skipped = false;  // not loaded, as asked
  };
  Point points[4];
  host::IndexedImage screen;  // after the four picture points and the counter's first text
  Palette6 dac{};
};
// Points whose skip entry is set are left out (the file is not read). Files in memory open
// before the directory's own.
LoadedSet LoadPictureSet(platform::Machine& machine, const std::string& directory, const bool* skip = nullptr,
                         const platform::MemoryFiles* memory = nullptr);

// A w x h rectangle of a rendered screen at (x, y), with the given palette.
Picture Crop(const host::IndexedImage& screen, const Palette6& palette, int x, int y, int width,
             int height);

}  // namespace lostool
