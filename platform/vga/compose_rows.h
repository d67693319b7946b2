// The row converters of frame composition: one displayed row of 320 indices, read as one run
// of bytes, to 32-bit colours through the DAC's table.
//
// Invariants:
// - Every converter writes exactly the 320 pixels of its row, each the table's entry for its
//   index, and reads exactly the row's 320 bytes: they differ only in the host instructions
//   they use. Composition takes the fastest one the host CPU runs.
#pragma once

#include <cstdint>
#include <span>

namespace platform::vga {

using RowXrgbFn = void (*)(const uint8_t* indices, const uint32_t* xrgb, uint32_t* out);

struct RowXrgbConverter {
  const char* name;
  RowXrgbFn convert;
};

// The converters the host CPU can run, the portable one first.
std::span<const RowXrgbConverter> RowXrgbConverters();

}  // namespace platform::vga
