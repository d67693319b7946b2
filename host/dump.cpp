#include "host/dump.h"

namespace host {

IndexedImage VirtualScreenImage(const platform::Machine& m) {
  IndexedImage image;
  image.width = kVirtualWidth;
  image.height = kVirtualHeight;
  image.pixels.resize(kVirtualWidth * kVirtualHeight);
  // Pixel (x, y) is plane x mod 4 at offset y x 160 + x div 4; the interleaved memory holds
  // the groups in that order already.
  const auto& mem = m.vga.Memory();
  std::copy(mem.begin(), mem.begin() + image.pixels.size(), image.pixels.begin());
  image.palette.assign(m.vga.dac.xrgb.begin(), m.vga.dac.xrgb.end());
  return image;
}

}  // namespace host
