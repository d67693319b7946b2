// A picture as the show's two formats carry it: 8-bit colour indices and a palette of 256
// colours in 6-bit DAC intensities.
//
// Invariants:
// - pixels holds width x height indices, row by row, top row first.
// - Every palette value is 0 to 63 (red, green, blue of colour 0 first), as the DAC takes it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/input_file.h"
#include "platform/vga/vga.h"

namespace lostool {

using Palette6 = std::array<uint8_t, 768>;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  Palette6 palette{};

  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The size every picture of the show fills: one quadrant of the virtual screen.
constexpr int kQuadrantWidth = 320;
constexpr int kQuadrantHeight = 200;

// The DAC's conversion of a 6-bit intensity to 8 bits, as a modern display shows it.
using platform::vga::Dac6To8;
// The 6-bit intensity nearest to an 8-bit one.
constexpr uint8_t Nearest6(uint8_t v) { return static_cast<uint8_t>((v * 63 + 127) / 255); }
// 0x00RRGGBB of colour i of a 6-bit palette, as the DAC shows it.
uint32_t PaletteXrgb(const Palette6& palette, int i);

// The most lostool reads of a picture of the show (one is at most about 65 KB; a text header
// may claim more, and the show then reads on until the file ends) and of an image to convert.
constexpr uint64_t kPictureLimit = uint64_t{64} << 20;
constexpr uint64_t kImageLimit = uint64_t{256} << 20;

// Reads a whole picture file of at most kPictureLimit bytes: "" or the reason.
std::string ReadPictureFile(const std::string& path, std::string* bytes,
                            host::InputProblem* problem = nullptr);
// The same; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes);
// Writes a whole file; returns an error message, or "" on success.
std::string WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace lostool
