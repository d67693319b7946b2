// The four diagonal sweeps: one mechanism, four settings of corner and band families.
#include <algorithm>
#include <array>
#include <span>

#include "effects/diagonal_sweep.h"
#include "effects/pixel_work.h"
#include "effects/transitions.h"

namespace effects {
namespace {

constexpr std::array kBothCorners{kLowerRightCorner, kUpperLeftCorner, kUpperRightCorner,
                                  kLowerLeftCorner};
constexpr std::array kFallingCorners{kUpperRightCorner, kLowerLeftCorner};
constexpr std::array kRisingCorners{kLowerRightCorner, kUpperLeftCorner};
constexpr std::array kBothBands{kRightRising, kLeftRising, kRightFalling, kLeftFalling};
constexpr std::array kFallingBands{kRightFalling, kLeftFalling};
constexpr std::array kRisingBands{kRightRising, kLeftRising};

struct DiagonalSweep {
  DiagonalPhase corners;
  DiagonalPhase bands;
};

void Run(const DiagonalSweep& sweep, uint16_t& step) {
  screen::AccessRun run(screen::Screen, screen::RunOf::kCopies);
  const auto copy = [&run](uint16_t x, uint16_t y) { CopyFromBelow(run, x, y); };
  // A pass whose points all lie in the upper-left quadrant reads only the quadrant below,
  // which holds other offsets of the planes while 400 rows fit in them: its points that
  // come before the next frame event are then copied family by family, each a line, rather
  // than the families' points in turn. Point j of a pass is family j mod F at step j div F.
  const bool apart = QuadrantsApart();
  const auto copy_pass = [&run, apart](std::span<const DiagonalFamily> families, int16_t n, uint16_t last_step) {
    if (!apart) return false;
    for (const DiagonalFamily& family : families) {
      // Each coordinate is linear in the step: within the quadrant at both ends of the
      // pass (reckoned without the 16-bit wrap), it is within it throughout.
      const int32_t x0 = family.x0 + family.x_per_pass * n, x1 = x0 + family.x_per_step * last_step;
      const int32_t y0 = family.y0 + family.y_per_pass * n, y1 = y0 + family.y_per_step * last_step;
      if (std::min(x0, x1) < 0 || std::max(x0, x1) >= 320 || std::min(y0, y1) < 0 ||
          std::max(y0, y1) >= kQuadrantHeight) {
        return false;
      }
    }
    CopyPassFromBelow(run, families, n, last_step);
    return true;
  };
  SweepDiagonals(sweep.corners, step, copy, copy_pass);
  SweepDiagonals(sweep.bands, step, copy, copy_pass);
  run.Flush();
  screen::Screen.SetView(0, kQuadrantHeight);
}

}  // namespace

void OpenCrossOutward(uint16_t& step) {
  Run({{kBothCorners, 199, 0, StepRange::kToPass}, {kBothBands, 60, 1, StepRange::kBandHeight}}, step);
}

void OpenFallingDiagonals(uint16_t& step) {
  Run({{kFallingCorners, 0, 199, StepRange::kToPass},
       {kFallingBands, 0, 62, StepRange::kBandHeight}}, step);
}

void OpenRisingDiagonals(uint16_t& step) {
  Run({{kRisingCorners, 0, 199, StepRange::kToPass},
       {kRisingBands, 0, 59, StepRange::kBandHeight}}, step);
}

void OpenCrossInward(uint16_t& step) {
  Run({{kBothCorners, 0, 199, StepRange::kToPass}, {kBothBands, 0, 79, StepRange::kBandHeight}}, step);
}

}  // namespace effects
