// Text-mode composition: each character cell from its code (plane 0) and attribute (plane
// 1) at the CRTC's word address, its glyph rows from the character generator in plane 2,
// its colours through the attribute controller's palette and the DAC.
#include "platform/vga/font.h"
#include "platform/vga/vga.h"

namespace platform::vga {
namespace {

// A 4-bit colour of an attribute to a DAC index: the palette register, with bits 4 and 5
// from the Color Select register when Palette Bits 5-4 Select is set, bits 6 and 7 always.
uint8_t DacIndex(const AttributeController& attr, unsigned colour) {
  uint8_t v = attr.reg[colour & 15];
  const uint8_t select = attr.reg[kColorSelect];
  v = (attr.reg[kAttributeModeControl] & kPaletteBits54Select) ? static_cast<uint8_t>((v & 0x0F) | (select & 0x03) << 4)
                                                               : static_cast<uint8_t>(v & 0x3F);
  return static_cast<uint8_t>(v | (select & 0x0C) << 4);
}

}  // namespace

void Adapter::ComposeText(uint32_t* out, uint64_t frame) const {
  const uint8_t* mem = Memory().data();
  const int height = (crtc.reg[kMaximumScanLine] & 0x1F) + 1;
  const uint32_t pitch = 2u * crtc.reg[kOffset];  // characters a row
  const bool blink_enabled = (attr.reg[kAttributeModeControl] & kBlinkEnable) != 0;
  const bool blink_on = (frame / kCharacterBlinkFrames) % 2 == 0;
  const uint32_t cursor = static_cast<uint32_t>(crtc.reg[kCursorLocationHigh] << 8 | crtc.reg[kCursorLocationLow]);
  const bool cursor_on = !(crtc.reg[kCursorStart] & kCursorOff) && (frame / kCursorBlinkFrames) % 2 == 0;
  const int cursor_first = crtc.reg[kCursorStart] & 0x1F, cursor_last = crtc.reg[kCursorEnd] & 0x1F;
  for (int y = 0; y < kTextFrameHeight; ++y) {
    const int row = y / height, line = y % height;
    uint32_t* dst = out + y * kTextFrameWidth;
    for (int column = 0; column < kTextColumns; ++column) {
      const uint32_t address = (crtc.latched_start + row * pitch + column) & 0xFFFF;
      const uint16_t offset = static_cast<uint16_t>(address << 1);
      const uint8_t code = mem[4u * offset];
      const uint8_t attribute = mem[4u * offset + 1];
      uint8_t dots = line < 32 ? mem[4u * ((code * kGlyphStride + line) & 0xFFFF) + 2] : 0;
      unsigned background = attribute >> 4 & 15;
      if (blink_enabled) {
        background &= 7;
        if ((attribute & 0x80) && !blink_on) dots = 0;
      }
      if (cursor_on && address == cursor && line >= cursor_first && line <= cursor_last) dots = 0xFF;
      const uint32_t fg = dac.xrgb[DacIndex(attr, attribute & 15)];
      const uint32_t bg = dac.xrgb[DacIndex(attr, background)];
      for (int bit = 0; bit < kGlyphWidth; ++bit) *dst++ = (dots << bit & 0x80) ? fg : bg;
    }
  }
}

}  // namespace platform::vga
