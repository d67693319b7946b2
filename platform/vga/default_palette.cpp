// The BIOS default palette of mode 13h: the 16 EGA colours, 16 greys, then a 24-step hue
// circle at three saturations and three intensities, then 8 blacks. The palette of text
// mode: the 64 colours of the EGA.
#include <array>

#include "platform/vga/vga.h"

namespace platform::vga {
namespace {

std::array<Rgb, 256> MakeDefaultPalette() {
  std::array<Rgb, 256> p{};
  constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                   {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                   {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                   {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) p[i] = {kEga[i][0], kEga[i][1], kEga[i][2]};
  constexpr uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[16 + i] = {kGrey[i], kGrey[i], kGrey[i]};
  // Five levels from low to high for each intensity and saturation.
  constexpr uint8_t kLevels[3][3][5] = {
      {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}},
      {{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}},
      {{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}};
  int n = 32;
  for (const auto& intensity : kLevels) {
    for (const auto& l : intensity) {
      // The circle starts at blue and turns through magenta, red, yellow, green and cyan.
      for (int s = 0; s < 24; ++s) {
        const int seg = s / 4, k = s % 4;
        uint8_t r, g, b;
        switch (seg) {
          case 0: r = l[k]; g = l[0]; b = l[4]; break;
          case 1: r = l[4]; g = l[0]; b = l[4 - k]; break;
          case 2: r = l[4]; g = l[k]; b = l[0]; break;
          case 3: r = l[4 - k]; g = l[4]; b = l[0]; break;
          case 4: r = l[0]; g = l[4]; b = l[k]; break;
          default: r = l[0]; g = l[4 - k]; b = l[4]; break;
        }
        p[n++] = {r, g, b};
      }
    }
  }
  return p;
}

}  // namespace

const std::array<Rgb, 64>& TextPalette() {
  // Bits 0 to 2 are blue, green and red at two thirds, bits 3 to 5 the same at one third.
  static const std::array<Rgb, 64> palette = [] {
    std::array<Rgb, 64> p{};
    for (unsigned i = 0; i < 64; ++i) {
      const auto level = [i](unsigned high, unsigned low) {
        return static_cast<uint8_t>((i >> high & 1) * 42 + (i >> low & 1) * 21);
      };
      p[i] = {level(2, 5), level(1, 4), level(0, 3)};
    }
    return p;
  }();
  return palette;
}

const std::array<Rgb, 256>& DefaultPalette() {
  static const std::array<Rgb, 256> palette = MakeDefaultPalette();
  return palette;
}

}  // namespace platform::vga
