// Pixels, blocks, palette and tick waiting.
#include <algorithm>

#include "platform/machine.h"
#include "screen/access_run.h"
#include "screen/virtual_screen.h"

namespace screen {

using namespace platform::vga;

namespace {

// A row of `count` pixels from (x, y) on, stored by store(run, n) as far as they come
// before the next frame event and lie at consecutive places.
template <typename StoreRow>
uint32_t StepRow(VirtualScreen& s, uint16_t x, uint16_t y, uint32_t count, StoreRow store) {
  AccessRun run(s, RunOf::kPoints);
  const uint32_t n = std::min({count, run.RowRoom(x, y), run.Available()});
  if (n == 0) return 0;
  run.Take(n);
  store(run, n);
  run.LastWrite(static_cast<uint16_t>(x + n - 1u));
  run.Flush();
  return n;
}

}  // namespace

uint32_t VirtualScreen::StepPutPixels(uint16_t x, uint16_t y, const uint8_t* colours, uint32_t count) {
  return StepRow(*this, x, y, count, [&](AccessRun& run, uint32_t n) { run.StoreRow(x, y, colours, n); });
}

uint32_t VirtualScreen::StepPutPixels(uint16_t x, uint16_t y, uint8_t colour, uint32_t count) {
  return StepRow(*this, x, y, count, [&](AccessRun& run, uint32_t n) { run.FillRow(x, y, colour, n); });
}

void VirtualScreen::SetPalette(uint16_t first, uint16_t count, const uint8_t* table) {
  pc.Call();
  pc.LoadDacBlock(first, count, table);
}

void VirtualScreen::ClearRect(uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
  pc.Call();
  pc.Out8(kSequencerIndex, kMapMask);
  pc.Out8(kSequencerData, 0x0F);
  const int32_t first = static_cast<int16_t>(y);
  const int32_t last = static_cast<int16_t>(y + height - 1);
  const uint16_t bytes = width / 4;
  for (int32_t r = first; r <= last; ++r) {
    pc.Step();
    AccessRun::FillGroups(*this, static_cast<uint16_t>(r * VirtualWidth / 4 + x / 4), bytes, 0);
  }
}

void VirtualScreen::CopyRect(uint16_t source_x, uint16_t source_y, uint16_t width, uint16_t h,
                             uint16_t destination_x, uint16_t destination_y) {
  pc.Call();
  pc.Out8(kSequencerIndex, kMapMask);
  pc.Out8(kSequencerData, 0x0F);
  SetWriteMode(0, 1);
  const int32_t rows = static_cast<int16_t>(h);
  const uint16_t n = width / 4;
  for (int32_t i = 0; i <= rows; ++i) {
    pc.Step();
    const uint16_t src = static_cast<uint16_t>((source_y + i) * VirtualWidth / 4 + source_x / 4);
    const uint16_t dst =
        static_cast<uint16_t>((destination_y + i) * VirtualWidth / 4 + destination_x / 4);
    // Write mode 1 stores the latches that each read just loaded; the value is ignored.
    // Ascending when the source lies at or after the destination, else descending.
    AccessRun::CopyGroups(*this, src, dst, n, src < dst);
  }
  SetWriteMode(0, 0);
}

void VirtualScreen::WaitTicks(uint8_t n) {
  pc.Call();
  // The first reading always counts; a count of 0 returns after it. Each later change of
  // the hundredths counts one more.
  uint8_t last = pc.GetTime().hundredths;
  if (n <= 1) return;
  for (--n; n != 0; --n) last = pc.PollTimeOfDayChange(last).hundredths;
}

}  // namespace screen
