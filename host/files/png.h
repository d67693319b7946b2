// PNG files: 8-bit indexed images with a palette of 0x00RRGGBB colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;     // width x height, row by row
  std::vector<uint32_t> palette;   // 0x00RRGGBB, up to 256
  // The pixel's shape as a pHYs chunk (pixels per unit across and down, no unit); none
  // when 0. The display's 320 x 200 pixels, shown at 4:3, are 5 wide to 6 high: 6 and 5.
  uint32_t pixels_per_unit_x = 0;
  uint32_t pixels_per_unit_y = 0;
};

// Writes beside path and renames into place when complete, so that path holds either its
// old file or the whole new one. zlib_level: 1 (fastest) to 9 (smallest), -1 zlib's default.
// Returns an error message, or "" on success.
std::string WritePng(const std::string& path, const IndexedImage& image, int zlib_level = -1);

// Writes width x height 0x00RRGGBB pixels as a truecolour PNG (8 bits a channel), as
// WritePng writes.
std::string WriteRgbPng(const std::string& path, const uint32_t* pixels, int width, int height, int zlib_level = -1);

// Reads an 8-bit indexed PNG as it is; returns an error message, or "" on success.
std::string ReadIndexedPng(const std::string& path, IndexedImage* image);

}  // namespace host
