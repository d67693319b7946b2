// The character generator of text mode: 8 x 16 glyphs of code page 437, which the BIOS
// mode set loads into plane 2 (32 bytes a character, of which the first 16 are used), where
// the adapter reads them back when it composes a text frame.
#pragma once

#include <array>
#include <cstdint>

namespace platform::vga {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr uint32_t kGlyphStride = 32;  // bytes of plane 2 a character takes

// Sixteen rows a character, the top row first, the leftmost pixel in bit 7.
extern const std::array<uint8_t, 256 * kGlyphHeight> kFont8x16;

}  // namespace platform::vga
