// The pixel work of the transitions: copying a point from the lower-left quadrant and
// clearing a point, each through `Screen`.
//
// Invariants:
// - Coordinates are 16-bit and wrap; nothing is clipped, so a point outside the virtual
//   screen lands where the screen's address arithmetic puts it.
// - Each point costs one step of the CPU besides the cost of the primitives it calls.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "screen/point_runs.h"
#include "screen/virtual_screen.h"

namespace effects {

// The lower-left quadrant lies this many rows below the upper-left one.
inline constexpr uint16_t kQuadrantHeight = 200;

// Pixel (x, y) takes the colour of pixel (x, y + 200): the read comes before the write.
inline void CopyFromBelow(uint16_t x, uint16_t y) {
  const auto below = static_cast<uint16_t>(y + kQuadrantHeight);
  if (screen::Screen.StepCopyPixel(x, below, x, y)) return;
  platform::pc.Step();
  const uint8_t colour = screen::Screen.GetPixel(x, below);
  screen::Screen.PutPixel(x, y, colour);
}

inline void Clear(uint16_t x, uint16_t y) {
  if (screen::Screen.StepPutPixel(x, y, 0)) return;
  platform::pc.Step();
  screen::Screen.PutPixel(x, y, 0);
}

// The same points as part of a run, for loops that make nothing but such points until the
// run's Flush().
[[gnu::always_inline]] inline void CopyFromBelow(screen::CopyRun& run, uint16_t x, uint16_t y) {
  run.Copy(x, static_cast<uint16_t>(y + kQuadrantHeight), x, y);
}
[[gnu::always_inline]] inline void Clear(screen::PutRun& run, uint16_t x, uint16_t y) { run.Put(x, y, 0); }

}  // namespace effects
