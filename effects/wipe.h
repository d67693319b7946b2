// Five-lane wipes over one quadrant, described as data: vertical strips of 64 columns or
// horizontal bands of 40 rows, neighbouring lanes wiped in opposite directions.
//
// Invariants:
// - In pass p a forward lane's front stands p rows (strips) or columns (bands) from the
//   quadrant's top or left edge, a backward lane's front p from its bottom or right edge.
// - Within a pass the step walks across the lane from 0, and at each step every lane yields
//   one point, in table order. Each pass visits every lane's front once; all passes
//   together visit every pixel of the quadrant once.
// - The step counter belongs to the caller, which sees it at its last value afterwards.
#pragma once

#include <array>
#include <cstdint>

#include "effects/diagonal_sweep.h"

namespace effects {

enum class Front : uint8_t { kForward, kBackward };
enum class Lanes : uint8_t { kStrips, kBands };

struct WipeLane {
  uint16_t offset;  // first column of a strip, first row of a band, within the quadrant
  Front front;
};

struct WipePattern {
  Lanes lanes;
  uint16_t lane_width;  // steps per pass
  uint16_t passes;
  std::array<WipeLane, 5> order;
};

// Strips 1, 3 and 5 downward, 2 and 4 upward.
inline constexpr WipePattern kVerticalStrips{
    Lanes::kStrips,
    64,
    200,
    {{{0, Front::kForward},
      {64, Front::kBackward},
      {128, Front::kForward},
      {192, Front::kBackward},
      {256, Front::kForward}}}};

// Bands 1, 3 and 5 leftward from the right edge, 2 and 4 rightward; bands 1 and 3 come
// before 2 and 4 within a step.
inline constexpr WipePattern kHorizontalBands{
    Lanes::kBands,
    40,
    320,
    {{{0, Front::kBackward},
      {80, Front::kBackward},
      {40, Front::kForward},
      {120, Front::kForward},
      {160, Front::kBackward}}}};

struct WipePoint {
  uint16_t x, y;
};

// The point of `lane` at `step` of the pass whose forward and backward fronts stand there.
constexpr WipePoint PointOf(const WipePattern& pattern, uint16_t top, const WipeLane& lane, uint16_t step,
                            uint16_t forward, uint16_t backward) {
  const uint16_t across = static_cast<uint16_t>(step + lane.offset);
  const uint16_t along = lane.front == Front::kForward ? forward : backward;
  if (pattern.lanes == Lanes::kStrips) return {across, static_cast<uint16_t>(top + along)};
  return {along, static_cast<uint16_t>(top + across)};
}

// A lane of the wipe over the quadrant whose top row is `top`, as a family of (straight)
// lines: its line of pass n is the lane's front in that pass, step i its point i, so that
// point j of a pass is family j mod 5 at step j div 5, as the wipe visits them.
constexpr DiagonalFamily LaneFamily(const WipePattern& pattern, uint16_t top, const WipeLane& lane) {
  const bool forward = lane.front == Front::kForward;
  const auto start = static_cast<int16_t>(forward ? 0 : pattern.passes - 1);
  const auto per_pass = static_cast<int16_t>(forward ? 1 : -1);
  const auto across = static_cast<int16_t>(lane.offset);
  if (pattern.lanes == Lanes::kStrips) return {across, 0, 1, static_cast<int16_t>(top + start), per_pass, 0};
  return {start, per_pass, 0, static_cast<int16_t>(top + across), 0, 1};
}

// Runs the wipe over the quadrant whose top row is `top`; `pass_done` follows every pass.
// whole_pass(forward, backward) may make all of a pass's points itself, in an order of its
// own where that leaves the same, and then returns true; false leaves them to visit.
template <typename Visit, typename PassDone, typename WholePass>
void Wipe(const WipePattern& pattern, uint16_t top, uint16_t& step, Visit visit, PassDone pass_done,
          WholePass whole_pass) {
  uint16_t forward = 0;
  uint16_t backward = static_cast<uint16_t>(pattern.passes - 1);
  for (uint16_t pass = 0; pass < pattern.passes; ++pass, ++forward, --backward) {
    if (whole_pass(forward, backward)) {
      step = static_cast<uint16_t>(pattern.lane_width - 1);
      pass_done();
      continue;
    }
    for (step = 0;; ++step) {
      for (const WipeLane& lane : pattern.order) {
        const WipePoint p = PointOf(pattern, top, lane, step, forward, backward);
        visit(p.x, p.y);
      }
      if (step == pattern.lane_width - 1) break;
    }
    pass_done();
  }
}

template <typename Visit, typename PassDone>
void Wipe(const WipePattern& pattern, uint16_t top, uint16_t& step, Visit visit, PassDone pass_done) {
  Wipe(pattern, top, step, visit, pass_done, [](uint16_t, uint16_t) { return false; });
}

}  // namespace effects
