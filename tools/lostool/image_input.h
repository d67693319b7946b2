// Reading the common image formats that `lostool encode` takes: PNG, JPEG, GIF (its first
// frame), BMP (uncompressed, 1 to 32 bits) and binary PPM/PGM.
//
// Invariants:
// - The result is 8-bit RGB, row by row, top row first; transparency is laid over black.
// - The format is told by content, never by the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lostool {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width x height x 3
};

// Reads the file (a regular file of at most kImageLimit bytes) and decodes it. Returns an
// error message beginning with path, or "" on success.
std::string ReadImage(const std::string& path, RgbImage* image);
// Whether the bytes begin as one of the images DecodeImage reads.
bool IsImage(const std::string& bytes);
// Decodes an image held in memory; path only names it in the message.
std::string DecodeImage(const std::string& path, const std::string& bytes, RgbImage* image);

}  // namespace lostool
