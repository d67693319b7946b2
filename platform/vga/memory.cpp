// Chain-4 addressing, used only between the BIOS mode set and the switch to unchained
// mode: the low two address bits select the plane, and the byte sits at the address with
// those bits cleared, where the CRTC's doubleword addressing fetches it.
#include "platform/vga/vga.h"

namespace platform::vga {

uint8_t Adapter::ReadChained(uint16_t offset) {
  latch_ = Group(offset & 0xFFFC);
  return static_cast<uint8_t>(latch_ >> (8 * (offset & 3)));
}

void Adapter::WriteChained(uint16_t offset, uint8_t value) {
  const unsigned plane = offset & 3;
  if (seq.reg[kMapMask] & (1u << plane)) SetPlaneByte(plane, offset & 0xFFFC, value);
}

}  // namespace platform::vga
