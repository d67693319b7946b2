// The column blend: every differing pixel moves halfway toward its target in a first sweep
// and onto it in a second; a waiting key cuts the sweeps short and is left waiting.
#include <algorithm>
#include <cstdint>

#include "effects/pixel_work.h"
#include "effects/transitions.h"

namespace effects {
namespace {

using platform::pc;
using screen::Screen;

// The blend ends once this many pixels have been counted as finished (of 64,000); a key
// forces the count above it.
constexpr int32_t kFinishedEnough = 62000;
constexpr int32_t kFinishedByKey = 65000;
constexpr uint16_t kWidth = 320;
constexpr uint16_t kLastRow = 199;

// Even and odd columns differ only in what they count as finished.
enum class Column : uint8_t { kEven, kOdd };

struct BlendState {
  int32_t finish_count = 0;
  bool final_sweep = false;
};

void BlendStep(uint16_t x, uint16_t y, Column column, BlendState& state) {
  pc.Step();
  const uint8_t target = Screen.GetPixel(x, static_cast<uint16_t>(y + kQuadrantHeight));
  const uint8_t current = Screen.GetPixel(x, y);
  if (target == current) return;
  // The midpoint rounded up: a pixel one above its target stays, one below reaches it.
  const uint8_t high = std::max(target, current);
  const uint8_t low = std::min(target, current);
  uint8_t value = static_cast<uint8_t>(high - (high - low) / 2);
  if (state.final_sweep) value = target;
  const bool finished = column == Column::kEven ? state.final_sweep : value == target;
  if (finished) ++state.finish_count;
  Screen.PutPixel(x, y, value);
}

// The steps of a column, from row y on in the given direction (at most `rows` of them), whose
// pixel already has its target's colour change nothing but the clock, the Read Map Select
// and the latches: those that come before the next frame event are taken at once, their time
// charged in one sum and the registers left as the last one's reads leave them. Returns how
// many were taken; the step that differs or reaches the event is then made on its own.
uint16_t TakeSettledSteps(uint16_t x, uint16_t y, int dy, uint16_t rows) {
  screen::AccessRun run(screen::Screen, screen::RunOf::kComparisons);
  const uint32_t most = std::min<uint32_t>(rows, run.Available());
  uint16_t n = 0;
  for (uint16_t row = y; n < most; ++n, row = static_cast<uint16_t>(row + dy)) {
    if (run.Fetch(x, static_cast<uint16_t>(row + kQuadrantHeight)) != run.Fetch(x, row)) break;
  }
  if (n == 0) return 0;
  run.Take(n);
  run.LastRead(x, static_cast<uint16_t>(y + (n - 1) * dy));
  run.Flush();
  return n;
}

}  // namespace

void OpenColumnBlend() {
  BlendState state;
  do {
    // 160 column pairs (318, 1), (316, 3), ..., (0, 319): the even columns advance from the
    // right edge blended downward, the odd ones from the left edge blended upward.
    uint16_t k = 0;
    do {
      k = static_cast<uint16_t>(k + 2);
      const auto even_column = static_cast<uint16_t>(kWidth - k);
      for (uint16_t y = 0; y <= kLastRow; ++y) {
        y = static_cast<uint16_t>(y + TakeSettledSteps(even_column, y, 1, static_cast<uint16_t>(kLastRow + 1 - y)));
        if (y <= kLastRow) BlendStep(even_column, y, Column::kEven, state);
      }
      const auto odd_column = static_cast<uint16_t>(k - 1);
      for (uint16_t y = kLastRow + 1; y-- > 0;) {
        const uint16_t settled = TakeSettledSteps(odd_column, y, -1, static_cast<uint16_t>(y + 1));
        if (settled > y) break;
        y = static_cast<uint16_t>(y - settled);
        BlendStep(odd_column, y, Column::kOdd, state);
      }
      if (pc.KeyPressed()) k = kWidth;
    } while (k != kWidth);
    state.final_sweep = true;
    if (pc.KeyPressed()) state.finish_count = kFinishedByKey;
  } while (state.finish_count < kFinishedEnough);
  Screen.SetView(0, kQuadrantHeight);
}

}  // namespace effects
