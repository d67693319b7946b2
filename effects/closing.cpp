// The four closing transitions: the lower-left quadrant, in view, turned into colour 0.
// Their loop counters are their own; none reads a pixel or the keyboard.
#include <algorithm>
#include <array>
#include <cstdint>

#include "effects/diagonal_sweep.h"
#include "effects/pixel_work.h"
#include "effects/transitions.h"
#include "effects/wipe.h"

namespace effects {
namespace {

using platform::pc;
using screen::Screen;

constexpr uint16_t kLowerQuadrantTop = 200;
constexpr uint16_t kWidth = 320;
constexpr uint32_t kRandomPixels = 62000;

// Three of the four phase-1 families follow the corners of the upper-left quadrant, so much
// of this phase writes above the quadrant in view, and some of it outside the virtual screen.
constexpr std::array kCornerFamilies{kLowerRightCorner, kUpperLeftCorner, kUpperRightCorner,
                                     kLowerLeftCornerBelow};
constexpr std::array kBandFamilies{kRightRising, kLeftRising, kRightFalling, kLeftFalling};

}  // namespace

void CloseVerticalStrips() {
  uint16_t step = 0;
  screen::AccessRun run(screen::Screen, screen::RunOf::kPoints);
  Wipe(
      kVerticalStrips, kLowerQuadrantTop, step, [&run](uint16_t x, uint16_t y) { Clear(run, x, y); },
      [&run] {
        run.Flush();
        Screen.WaitTicks(1);
      });
}

void CloseHorizontalBands() {
  uint16_t step = 0;
  screen::AccessRun run(screen::Screen, screen::RunOf::kPoints);
  Wipe(kHorizontalBands, kLowerQuadrantTop, step, [&run](uint16_t x, uint16_t y) { Clear(run, x, y); }, [] {});
  run.Flush();
}

void CloseDiagonals() {
  uint16_t step = 0;
  screen::AccessRun run(screen::Screen, screen::RunOf::kPoints);
  const auto clear = [&run](uint16_t x, uint16_t y) { Clear(run, x, y); };
  // The points that come before the next frame event are cleared family by family, each a
  // line, rather than the families' points in turn: the same stores of colour 0, in an order
  // that the host's caches can follow. Point j of a pass is family j mod F at step j div F.
  const auto clear_pass = [&run, &clear](std::span<const DiagonalFamily> families, int16_t n, uint16_t last_step) {
    MakePassByFamilies(
        run, families, n, last_step, clear, [&run](uint32_t m, uint16_t x, uint16_t) {
          run.Take(m);
          run.LastWrite(x);
        },
        [&run](uint16_t x, uint16_t y) { run.Store(x, y, 0); });
    return true;
  };
  SweepDiagonals({kCornerFamilies, 400, 1, StepRange::kToPass}, step, clear, clear_pass);
  SweepDiagonals({kBandFamilies, 60, 1, StepRange::kBandHeight}, step, clear, clear_pass);
  run.Flush();
  Screen.SetView(0, kLowerQuadrantTop);
}

void CloseRandomPixels() {
  for (uint32_t written = 0; written < kRandomPixels; ++written) {
    const uint16_t x = pc.RandomBelow(kWidth);
    const auto y = static_cast<uint16_t>(pc.RandomBelow(200) + kLowerQuadrantTop);
    Clear(x, y);
  }
}

}  // namespace effects
