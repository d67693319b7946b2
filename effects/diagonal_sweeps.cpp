// The four diagonal sweeps: one mechanism, four settings of corner and band families.
#include <array>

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
  SweepDiagonals(sweep.corners, show::LoopIndex, copy);
  SweepDiagonals(sweep.bands, show::LoopIndex, copy);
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
