// Sweeps of 45-degree lines, described as data: a family of lines and the phase that runs
// its passes.
//
// Invariants:
// - A family yields one point for each pass n and step i, each coordinate linear in n and
//   i and computed in 16-bit arithmetic. Points are never clipped.
// - A phase runs its passes one by one from its first to its last pass number. Within a
//   pass the step runs from 0 to n (corner phases) or from 0 to 199 (band phases, one point
//   per row), and at each step every family of the phase yields its point, in table order:
//   the families advance together, not one line after another.
// - The step counter belongs to the caller, which sees it at its last value afterwards.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace effects {

struct DiagonalFamily {
  int16_t x0, x_per_pass, x_per_step;
  int16_t y0, y_per_pass, y_per_step;

  constexpr uint16_t X(int16_t n, uint16_t i) const {
    return static_cast<uint16_t>(x0 + x_per_pass * n + x_per_step * i);
  }
  constexpr uint16_t Y(int16_t n, uint16_t i) const {
    return static_cast<uint16_t>(y0 + y_per_pass * n + y_per_step * i);
  }
};

// Corner families: pass n is the whole diagonal of n + 1 points that cuts off a corner of
// the upper-left quadrant.
inline constexpr DiagonalFamily kLowerRightCorner{319, -1, 1, 199, 0, -1};  // x + y = 518 - n
inline constexpr DiagonalFamily kUpperLeftCorner{0, 1, -1, 0, 0, 1};        // x + y = n
inline constexpr DiagonalFamily kUpperRightCorner{319, -1, 1, 0, 0, 1};     // x - y = 319 - n
inline constexpr DiagonalFamily kLowerLeftCorner{0, 0, 1, 199, -1, 1};      // x - y = n - 199
// The lower-left corner family of the closing sweep, on the quadrant below: y - x = 400 - n.
inline constexpr DiagonalFamily kLowerLeftCornerBelow{0, 0, 1, 400, -1, 1};

// Band families: pass n is a line of 200 points, one on each row of the upper-left quadrant.
inline constexpr DiagonalFamily kRightRising{120, -1, 1, 199, 0, -1};  // x + y = 319 - n
inline constexpr DiagonalFamily kLeftRising{199, 1, -1, 0, 0, 1};      // x + y = 199 + n
inline constexpr DiagonalFamily kRightFalling{121, -1, 1, 0, 0, 1};    // x - y = 121 - n
inline constexpr DiagonalFamily kLeftFalling{-1, 1, 1, 0, 0, 1};       // x - y = n - 1

enum class StepRange : uint8_t { kToPass, kBandHeight };

struct DiagonalPhase {
  std::span<const DiagonalFamily> families;
  int16_t first_pass;
  int16_t last_pass;  // reached in steps of 1 from first_pass, upward or downward
  StepRange steps;
};

// whole_pass(families, n, last_step) may make all of pass n's points itself, in an order of
// its own where that leaves the same, and then returns true; false leaves them to visit.
template <typename Visit, typename WholePass>
void SweepDiagonals(const DiagonalPhase& phase, uint16_t& step, Visit visit, WholePass whole_pass) {
  constexpr uint16_t kLastBandStep = 199;
  const int16_t direction = phase.last_pass >= phase.first_pass ? 1 : -1;
  for (int16_t n = phase.first_pass;; n = static_cast<int16_t>(n + direction)) {
    const uint16_t last_step =
        phase.steps == StepRange::kToPass ? static_cast<uint16_t>(n) : kLastBandStep;
    if (whole_pass(phase.families, n, last_step)) {
      step = last_step;
      if (n == phase.last_pass) break;
      continue;
    }
    for (step = 0;; ++step) {
      for (const DiagonalFamily& family : phase.families) {
        visit(family.X(n, step), family.Y(n, step));
      }
      if (step == last_step) break;
    }
    if (n == phase.last_pass) break;
  }
}

// Makes the points of pass n (point j is family j mod F at step j div F) as a run allows:
// where the run has no time set aside, the next point alone with one(x, y); else as many
// points as it has room for at once: take(m, x, y) with the last of them, then
// point(x, y) for each, family by family, each family's a line. These are the same points
// as in pass order, for makers whose points may go in any order within the stretch.
template <typename Run, typename One, typename Take, typename Point>
void MakePassByFamilies(Run& run, std::span<const DiagonalFamily> families, int16_t n,
                        uint16_t last_step, One one, Take take, Point point) {
  const auto f_count = static_cast<uint32_t>(families.size());
  const uint32_t total = f_count * (last_step + 1u);
  for (uint32_t j = 0; j < total;) {
    const uint32_t m = std::min<uint32_t>(run.Available(), total - j);
    if (m == 0) {
      const DiagonalFamily& family = families[j % f_count];
      const auto i = static_cast<uint16_t>(j / f_count);
      one(family.X(n, i), family.Y(n, i));
      ++j;
      continue;
    }
    const uint32_t last = j + m - 1;
    const DiagonalFamily& end = families[last % f_count];
    const auto end_step = static_cast<uint16_t>(last / f_count);
    take(m, end.X(n, end_step), end.Y(n, end_step));
    for (uint32_t f = 0; f < f_count; ++f) {
      if (last < f) continue;
      // The steps of family f among points j to last.
      const uint32_t first_step = j <= f ? 0 : (j - f + f_count - 1) / f_count;
      const uint32_t last_step_here = (last - f) / f_count;
      for (uint32_t k = first_step; k <= last_step_here; ++k) {
        point(families[f].X(n, static_cast<uint16_t>(k)), families[f].Y(n, static_cast<uint16_t>(k)));
      }
    }
    j += m;
  }
}

template <typename Visit>
void SweepDiagonals(const DiagonalPhase& phase, uint16_t& step, Visit visit) {
  SweepDiagonals(phase, step, visit, [](std::span<const DiagonalFamily>, int16_t, uint16_t) { return false; });
}

}  // namespace effects
