// Chain-4 addressing, used only between the BIOS mode set and the switch to unchained
// mode: the low two address bits select the plane, and the byte sits at the address with
// those bits cleared, where the CRTC's doubleword addressing fetches it.
#include <algorithm>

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

namespace {
constexpr uint32_t kOffsets = 0x10000;
}  // namespace

// Split where either offset wraps; each piece is one move where the order of the accesses
// cannot show (the source read before the write that would overwrite it), and otherwise
// group by group in that order, which repeats the pattern as the one-by-one accesses do.
void Adapter::CopyGroups(uint16_t source, uint16_t destination, uint32_t count, bool descending) {
  if (count == 0) return;
  touched_ = true;
  const auto move = [this, descending](uint32_t s, uint32_t d, uint32_t n) {
    const bool order_shows = descending ? (s > d && s - d < n) : (d > s && d - s < n);
    if (!order_shows) {
      std::memmove(&cells_[d * 4u], &cells_[s * 4u], n * 4u);
    } else if (descending) {
      for (uint32_t k = n; k-- > 0;) SetGroup(static_cast<uint16_t>(d + k), Group(static_cast<uint16_t>(s + k)));
    } else {
      for (uint32_t k = 0; k < n; ++k) SetGroup(static_cast<uint16_t>(d + k), Group(static_cast<uint16_t>(s + k)));
    }
  };
  if (descending) {
    for (uint32_t left = count; left != 0;) {
      const uint32_t s_last = (source + left - 1) & 0xFFFF;
      const uint32_t d_last = (destination + left - 1) & 0xFFFF;
      const uint32_t n = std::min({left, s_last + 1, d_last + 1});
      move(s_last + 1 - n, d_last + 1 - n, n);
      left -= n;
    }
    latch_ = Group(source);
  } else {
    for (uint32_t k = 0; k != count;) {
      const uint32_t s = (source + k) & 0xFFFF;
      const uint32_t d = (destination + k) & 0xFFFF;
      const uint32_t n = std::min({count - k, kOffsets - s, kOffsets - d});
      move(s, d, n);
      k += n;
    }
    latch_ = Group(static_cast<uint16_t>(source + count - 1));
  }
}

void Adapter::FillGroups(uint16_t offset, uint32_t count, uint8_t value) {
  touched_ = true;
  for (uint32_t k = 0; k != count;) {
    const uint32_t o = (offset + k) & 0xFFFF;
    const uint32_t n = std::min(count - k, kOffsets - o);
    std::memset(&cells_[o * 4u], value, n * 4u);
    k += n;
  }
}

}  // namespace platform::vga
