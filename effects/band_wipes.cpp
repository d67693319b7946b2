// The two band wipes: five interleaved lanes, neighbours running in opposite directions.
#include <algorithm>

#include "effects/pixel_work.h"
#include "effects/transitions.h"
#include "effects/wipe.h"
#include "main/program.h"

namespace effects {
namespace {

void Run(const WipePattern& pattern) {
  screen::CopyRun run;
  // The wipe writes the upper-left quadrant and reads only the one below it, which holds
  // other offsets of the planes while 400 rows fit in them: so the points that come before
  // the next frame event are copied lane by lane, each a line, rather than the lanes'
  // points in turn. Point j of a pass is lane j mod 5 at step j div 5.
  const bool apart = 400u * (screen::Screen.VirtualWidth / 4u) <= 65536u;
  const auto copy_pass = [&run, &pattern, apart](uint16_t forward, uint16_t backward) {
    if (!apart) return false;
    const auto lanes = static_cast<uint32_t>(pattern.order.size());
    const uint32_t total = lanes * pattern.lane_width;
    const auto point = [&](uint32_t lane, uint32_t step) {
      return PointOf(pattern, 0, pattern.order[lane], static_cast<uint16_t>(step), forward, backward);
    };
    for (uint32_t j = 0; j < total;) {
      const uint32_t m = std::min(run.Available(), total - j);
      if (m == 0) {
        const WipePoint p = point(j % lanes, j / lanes);
        CopyFromBelow(run, p.x, p.y);
        ++j;
        continue;
      }
      const uint32_t last = j + m - 1;
      const WipePoint end = point(last % lanes, last / lanes);
      run.Take(m, end.x, static_cast<uint16_t>(end.y + kQuadrantHeight), end.x);
      for (uint32_t lane = 0; lane < lanes; ++lane) {
        if (last < lane) continue;
        const uint32_t first_step = j <= lane ? 0 : (j - lane + lanes - 1) / lanes;
        const uint32_t last_step = (last - lane) / lanes;
        for (uint32_t i = first_step; i <= last_step; ++i) {
          const WipePoint p = point(lane, i);
          run.Move(p.x, static_cast<uint16_t>(p.y + kQuadrantHeight), p.x, p.y);
        }
      }
      j += m;
    }
    return true;
  };
  Wipe(
      pattern, 0, show::LoopIndex, [&run](uint16_t x, uint16_t y) { CopyFromBelow(run, x, y); }, [] {}, copy_pass);
  run.Flush();
  screen::Screen.SetView(0, kQuadrantHeight);
}

}  // namespace

void OpenHorizontalBands() { Run(kHorizontalBands); }
void OpenVerticalStrips() { Run(kVerticalStrips); }

}  // namespace effects
