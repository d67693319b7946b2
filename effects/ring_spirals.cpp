// The two ring spirals: rectangular rings copied edge by edge, clockwise, growing from a
// line in the middle or shrinking from the quadrant's border.
#include "effects/pixel_work.h"
#include "effects/transitions.h"

namespace effects {
namespace {

struct Ring {
  int16_t left, top, right, bottom;  // left <= right, top <= bottom
};

// Top edge rightward, right edge downward, bottom edge leftward, left edge upward: each
// corner is copied twice, once by each of its edges.
void CopyRing(screen::AccessRun& run, const Ring& ring, uint16_t& i) {
  const auto left = static_cast<uint16_t>(ring.left);
  const auto top = static_cast<uint16_t>(ring.top);
  const auto right = static_cast<uint16_t>(ring.right);
  const auto bottom = static_cast<uint16_t>(ring.bottom);
  for (i = left;; ++i) {
    CopyFromBelow(run, i, top);
    if (i == right) break;
  }
  for (i = top;; ++i) {
    CopyFromBelow(run, right, i);
    if (i == bottom) break;
  }
  for (i = right;; --i) {
    CopyFromBelow(run, i, bottom);
    if (i == left) break;
  }
  for (i = bottom;; --i) {
    CopyFromBelow(run, left, i);
    if (i == top) break;
  }
}

// Copies rings from `ring` on, each `growth` wider on every side than the one before, until
// the bottom row reaches `end_bottom`, which is not copied.
void Spiral(Ring ring, int16_t growth, int16_t end_bottom, uint16_t& step) {
  screen::AccessRun run(screen::Screen, screen::RunOf::kCopies);
  do {
    CopyRing(run, ring, step);
    ring.left = static_cast<int16_t>(ring.left - growth);
    ring.right = static_cast<int16_t>(ring.right + growth);
    ring.top = static_cast<int16_t>(ring.top - growth);
    ring.bottom = static_cast<int16_t>(ring.bottom + growth);
  } while (ring.bottom != end_bottom);
  run.Flush();
  screen::Screen.SetView(0, kQuadrantHeight);
}

}  // namespace

// 100 rings from the line (100..220, 100) out to (1, 1)-(319, 199): row 0 and column 0 are
// never copied.
void OpenSpiralOutward(uint16_t& step) { Spiral({100, 100, 220, 100}, 1, 200, step); }

// 99 rings from the border in to (98, 98)-(221, 101): the block (99..220, 99..100) is never
// copied.
void OpenSpiralInward(uint16_t& step) { Spiral({0, 0, 319, 199}, -1, 100, step); }

}  // namespace effects
