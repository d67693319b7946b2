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
};

// Returns an error message, or "" on success.
std::string WritePng(const std::string& path, const IndexedImage& image);

// Reads an 8-bit indexed PNG as it is; returns an error message, or "" on success.
std::string ReadIndexedPng(const std::string& path, IndexedImage* image);

}  // namespace host
