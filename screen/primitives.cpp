// Pixels, blocks, palette and tick waiting.
#include <algorithm>

#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace screen {

using platform::pc;
using namespace platform::vga;

uint32_t VirtualScreen::StepPutPixels(uint16_t x, uint16_t y, const uint8_t* colours, uint32_t count) {
  if (!pc.vga.PlainWrites()) return 0;
  const uint64_t each_ns = std::max<uint64_t>(pc.StepNs() + pc.PutPixelNs(), 1);
  const uint32_t offset = static_cast<uint16_t>(y * (VirtualWidth / 4) + x / 4);
  // Consecutive pixels are consecutive bytes of the interleaved memory until the column or
  // the offset wraps.
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(
      {count, 0x10000u - x, 4 * (0x10000ull - offset) - (x & 3u), pc.TimeBeforeEvent() / each_ns}));
  if (n == 0) return 0;
  pc.Charge(n * each_ns);
  pc.vga.StoreRun(offset * 4 + (x & 3u), colours, n);
  pc.OutPrepaid(kSequencerIndex, kMapMask);
  pc.OutPrepaid(kSequencerData, static_cast<uint8_t>(1u << ((x + n - 1u) & 3u)));
  return n;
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
    pc.FillVideo(static_cast<uint16_t>(r * VirtualWidth / 4 + x / 4), bytes, 0);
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
    pc.CopyVideo(src, dst, n, src < dst);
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
