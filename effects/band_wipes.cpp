// The two band wipes: five interleaved lanes, neighbours running in opposite directions.
#include "effects/pixel_work.h"
#include "effects/transitions.h"
#include "effects/wipe.h"
#include "main/program.h"

namespace effects {
namespace {

void Run(const WipePattern& pattern) {
  screen::CopyRun run;
  Wipe(pattern, 0, show::LoopIndex, [&run](uint16_t x, uint16_t y) { CopyFromBelow(run, x, y); }, [] {});
  run.Flush();
  screen::Screen.SetView(0, kQuadrantHeight);
}

}  // namespace

void OpenHorizontalBands() { Run(kHorizontalBands); }
void OpenVerticalStrips() { Run(kVerticalStrips); }

}  // namespace effects
