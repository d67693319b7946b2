// The four diagonal sweeps: one mechanism, four settings of corner and band families.
#include <algorithm>
#include <array>
#include <span>

#include "effects/diagonal_sweep.h"
#include "effects/pixel_work.h"
#include "effects/transitions.h"
#include "main/program.h"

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

void Run(const DiagonalSweep& sweep) {
  screen::CopyRun run;
  const auto copy = [&run](uint16_t x, uint16_t y) { CopyFromBelow(run, x, y); };
  // A pass whose points all lie in the upper-left quadrant reads only the quadrant below,
  // which holds other offsets of the planes while 400 rows fit in them: its points that
  // come before the next frame event are then copied family by family, each a line, rather
  // than the families' points in turn. Point j of a pass is family j mod F at step j div F.
  const bool apart = 400u * (screen::Screen.VirtualWidth / 4u) <= 65536u;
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
    const auto f_count = static_cast<uint32_t>(families.size());
    const uint32_t total = f_count * (last_step + 1u);
    for (uint32_t j = 0; j < total;) {
      const uint32_t m = std::min(run.Available(), total - j);
      if (m == 0) {
        const DiagonalFamily& family = families[j % f_count];
        const auto i = static_cast<uint16_t>(j / f_count);
        CopyFromBelow(run, family.X(n, i), family.Y(n, i));
        ++j;
        continue;
      }
      const uint32_t last = j + m - 1;
      const DiagonalFamily& end = families[last % f_count];
      const auto end_step = static_cast<uint16_t>(last / f_count);
      run.Take(m, end.X(n, end_step), static_cast<uint16_t>(end.Y(n, end_step) + kQuadrantHeight), end.X(n, end_step));
      for (uint32_t f = 0; f < f_count; ++f) {
        if (last < f) continue;
        const uint32_t first_step = j <= f ? 0 : (j - f + f_count - 1) / f_count;
        const uint32_t last_step_here = (last - f) / f_count;
        for (uint32_t i = first_step; i <= last_step_here; ++i) {
          const uint16_t x = families[f].X(n, static_cast<uint16_t>(i));
          const uint16_t y = families[f].Y(n, static_cast<uint16_t>(i));
          run.Move(x, static_cast<uint16_t>(y + kQuadrantHeight), x, y);
        }
      }
      j += m;
    }
    return true;
  };
  SweepDiagonals(sweep.corners, show::LoopIndex, copy, copy_pass);
  SweepDiagonals(sweep.bands, show::LoopIndex, copy, copy_pass);
  run.Flush();
  screen::Screen.SetView(0, kQuadrantHeight);
}

}  // namespace

void OpenCrossOutward() {
  Run({{kBothCorners, 199, 0, StepRange::kToPass}, {kBothBands, 60, 1, StepRange::kBandHeight}});
}

void OpenFallingDiagonals() {
  Run({{kFallingCorners, 0, 199, StepRange::kToPass},
       {kFallingBands, 0, 62, StepRange::kBandHeight}});
}

void OpenRisingDiagonals() {
  Run({{kRisingCorners, 0, 199, StepRange::kToPass},
       {kRisingBands, 0, 59, StepRange::kBandHeight}});
}

void OpenCrossInward() {
  Run({{kBothCorners, 0, 199, StepRange::kToPass}, {kBothBands, 0, 79, StepRange::kBandHeight}});
}

}  // namespace effects
