// Frame composition: the 320 x 200 window that the display shows, from the start address
// latched at the last retrace, the row pitch of the Offset register, the pel panning in
// force and the CRTC's addressing mode.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/vga/vga.h"

namespace platform::vga {
namespace {

// Byte mode: the row's pixels are one run of interleaved bytes from (row address x 4 +
// panning), wrapping at the end of the 256 KB of memory.
template <typename Out, typename Map>
void ComposeByteMode(const Adapter& a, Out* out, Map map) {
  const uint8_t* mem = a.Memory().data();
  constexpr uint32_t kSize = 4 * Adapter::kPlaneSize;
  const uint32_t pitch = 2u * a.crtc.reg[kOffset];
  const uint32_t pan = (a.attr.Panning() & 7) / 2;  // 256-colour mode: two steps a pixel
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t row = (a.crtc.latched_start + y * pitch) & 0xFFFF;
    const uint32_t first = (row * 4 + pan) % kSize;
    if (first + kFrameWidth <= kSize) [[likely]] {
      // Indices are the bytes themselves.
      std::memcpy(out, mem + first, kFrameWidth);
      out += kFrameWidth;
      continue;
    } else {
      for (uint32_t x = 0; x < kFrameWidth; ++x) out[x] = map(mem[(first + x) % kSize]);
    }
    out += kFrameWidth;
  }
}

// Word and doubleword modes (text mode and mode 13h's chained layout): the CRTC address is
// shifted left by one or two before it reaches the planes.
template <typename Out, typename Map>
void ComposeShifted(const Adapter& a, Out* out, Map map, unsigned shift) {
  const uint32_t pitch = 2u * a.crtc.reg[kOffset];
  const uint32_t pan = (a.attr.Panning() & 7) / 2;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t row = a.crtc.latched_start + y * pitch;
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint32_t p = x + pan;
      const uint16_t offset = static_cast<uint16_t>((row + p / 4) << shift);
      out[x] = map(a.PlaneByte(p & 3, offset));
    }
    out += kFrameWidth;
  }
}

template <typename Out, typename Map>
void Compose(const Adapter& a, Out* out, Map map) {
  if (a.Blank()) {
    std::fill(out, out + kFrameWidth * kFrameHeight, map(0));
    return;
  }
  if (a.crtc.reg[kUnderlineLocation] & kDoublewordMode) {
    ComposeShifted(a, out, map, 2);
  } else if (a.crtc.reg[kModeControl] & kByteMode) {
    ComposeByteMode(a, out, map);
  } else {
    ComposeShifted(a, out, map, 1);
  }
}

}  // namespace

void Adapter::ComposeIndexed(uint8_t* out) const {
  Compose(*this, out, [](uint8_t v) { return v; });
}

}  // namespace platform::vga
