// Pixels, blocks, palette and tick waiting.
#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace screen {

using platform::pc;
using namespace platform::vga;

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
