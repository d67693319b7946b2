// The two band wipes: five interleaved lanes, neighbours running in opposite directions.
#include <array>

#include "effects/pixel_work.h"
#include "effects/transitions.h"
#include "effects/wipe.h"

namespace effects {
namespace {

void Run(const WipePattern& pattern, uint16_t& step) {
  screen::AccessRun run(screen::Screen, screen::RunOf::kCopies);
  std::array<DiagonalFamily, 5> lanes{};
  for (size_t i = 0; i < lanes.size(); ++i) lanes[i] = LaneFamily(pattern, 0, pattern.order[i]);
  // The wipe writes the upper-left quadrant and reads only the one below it: the points
  // that come before the next frame event are copied lane by lane, each a line, rather
  // than the lanes' points in turn.
  const bool apart = QuadrantsApart();
  const auto copy_pass = [&run, &lanes, &pattern, apart](uint16_t forward, uint16_t /*backward*/) {
    if (!apart) return false;
    CopyPassFromBelow(run, lanes, static_cast<int16_t>(forward), static_cast<uint16_t>(pattern.lane_width - 1));
    return true;
  };
  Wipe(
      pattern, 0, step, [&run](uint16_t x, uint16_t y) { CopyFromBelow(run, x, y); }, [] {}, copy_pass);
  run.Flush();
  screen::Screen.SetView(0, kQuadrantHeight);
}

}  // namespace

void OpenHorizontalBands(uint16_t& step) { Run(kHorizontalBands, step); }
void OpenVerticalStrips(uint16_t& step) { Run(kVerticalStrips, step); }

}  // namespace effects
