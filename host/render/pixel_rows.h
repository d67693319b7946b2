// Indexed pixels to 32-bit colours through a table of 256: the one conversion of every
// picture that leaves the emulated PC for a screen or a file (the window, the terminal, the
// page, GIF frames, the overview). The table says the format (0x00RRGGBB, or the page's
// bytes R, G, B, A).
//
// Invariants:
// - Every converter writes exactly `count` pixels, each the table's entry for its index, and
//   reads exactly `count` bytes: they differ only in the host instructions they use, so a
//   picture is the same on every machine. ConvertPixels takes the fastest one the host CPU
//   runs, chosen once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

using PixelRowFn = void (*)(const uint8_t* indices, const uint32_t* table, uint32_t* out, size_t count);

struct PixelRowConverter {
  const char* name;
  PixelRowFn convert;
};

// The converters the host CPU can run, the portable one (one by one) first.
std::span<const PixelRowConverter> PixelRowConverters();

// out[i] = table[indices[i]] for i < count, with the fastest converter.
void ConvertPixels(const uint8_t* indices, const uint32_t* table, uint32_t* out, size_t count);

}  // namespace host
