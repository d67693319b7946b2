// The pixel work of the transitions: copying a point from the lower-left quadrant and
// clearing a point, each through `Screen`.
//
// Invariants:
// - Coordinates are 16-bit and wrap; nothing is clipped, so a point outside the virtual
//   screen lands where the screen's address arithmetic puts it.
// - Each point costs one step of the CPU besides the cost of the primitives it calls.
#pragma once

#include <cstdint>
#include <span>

#include "effects/diagonal_sweep.h"
#include "platform/machine.h"
#include "screen/access_run.h"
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

// The same points as part of a run (of RunOf::kCopies and RunOf::kPoints), for loops that make nothing but such points until the
// run's Flush().
[[gnu::always_inline]] inline void CopyFromBelow(screen::AccessRun& run, uint16_t x, uint16_t y) {
  run.Copy(x, static_cast<uint16_t>(y + kQuadrantHeight), x, y);
}
[[gnu::always_inline]] inline void Clear(screen::AccessRun& run, uint16_t x, uint16_t y) { run.Put(x, y, 0); }

// True while the upper-left quadrant and the one below it lie at different offsets of the
// planes (400 rows fit in them): the copies of a pass from below then read nothing that
// the pass writes, so they may be made in any order.
inline bool QuadrantsApart() { return 400u * (screen::Screen.VirtualWidth / 4u) <= 65536u; }

// Pass n of `families` copied from below as the run allows, family by family, each a line
// (MakePassByFamilies), for passes that lie in the upper-left quadrant while QuadrantsApart().
inline void CopyPassFromBelow(screen::AccessRun& run, std::span<const DiagonalFamily> families, int16_t n,
                              uint16_t last_step) {
  MakePassByFamilies(
      run, families, n, last_step, [&run](uint16_t x, uint16_t y) { CopyFromBelow(run, x, y); },
      [&run](uint32_t m, uint16_t x, uint16_t y) {
        run.Take(m);
        run.LastRead(x, static_cast<uint16_t>(y + kQuadrantHeight));
        run.LastWrite(x);
      },
      [&run](uint16_t x, uint16_t y) { run.Move(x, static_cast<uint16_t>(y + kQuadrantHeight), x, y); });
}

}  // namespace effects
