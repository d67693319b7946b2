// Small picture files made in code for the loader tests and the fuzz seeds: PCX files with
// exactly the bytes a case needs, and text-header files from their parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/file_override.h"

namespace loader_files {

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

inline std::string Repeat(size_t count, int value) { return std::string(count, static_cast<char>(value)); }

struct PcxHeader {
  uint8_t manufacturer = 10;
  uint8_t bits_per_pixel = 8;
  uint16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  uint8_t planes = 1;
  uint16_t bytes_per_line = 0;  // 0: the width, made even as encoders do
};

inline std::string PcxHeaderBytes(const PcxHeader& h) {
  std::string s(128, '\0');
  auto word = [&s](int at, uint16_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
  };
  s[0] = static_cast<char>(h.manufacturer);
  s[1] = 5;  // version 3.0
  s[2] = 1;  // run-length encoded
  s[3] = static_cast<char>(h.bits_per_pixel);
  word(4, h.x_min);
  word(6, h.y_min);
  word(8, h.x_max);
  word(10, h.y_max);
  word(12, 72);
  word(14, 72);
  s[65] = static_cast<char>(h.planes);
  const uint16_t width = static_cast<uint16_t>(h.x_max - h.x_min + 1);
  word(66, h.bytes_per_line != 0 ? h.bytes_per_line : static_cast<uint16_t>((width + 1) & ~1));
  word(68, 1);
  return s;
}

// The 769-byte palette block: the marker, then colour i as (i, 255 - i, 7i mod 256).
inline std::string PcxPaletteBlock(uint8_t marker = 12) {
  std::string s(1, static_cast<char>(marker));
  for (int i = 0; i < 256; ++i) {
    s.push_back(static_cast<char>(i));
    s.push_back(static_cast<char>(255 - i));
    s.push_back(static_cast<char>(i * 7));
  }
  return s;
}

inline std::string PcxFile(uint16_t width, uint16_t height, const std::string& data,
                           uint8_t planes = 1, uint16_t bytes_per_line = 0) {
  PcxHeader h;
  h.x_max = static_cast<uint16_t>(width - 1);
  h.y_max = static_cast<uint16_t>(height - 1);
  h.planes = planes;
  h.bytes_per_line = bytes_per_line;
  return PcxHeaderBytes(h) + data + PcxPaletteBlock();
}

// Run-length codes of one row, runs ending at the row end, as the format's encoders write it.
inline std::string PcxEncodeRow(const std::vector<uint8_t>& row) {
  std::string s;
  for (size_t i = 0; i < row.size();) {
    size_t n = 1;
    while (i + n < row.size() && n < 63 && row[i + n] == row[i]) ++n;
    if (n > 1 || row[i] >= 0xC0) s.push_back(static_cast<char>(0xC0 | n));
    s.push_back(static_cast<char>(row[i]));
    i += n;
  }
  return s;
}

// The text-header palette planes: colour i as red i, green 63 - i, blue i / 4 (all 6-bit).
inline std::string TextPalettePlanes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i & 63));
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(63 - (i & 63)));
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i / 4));
  return s;
}

inline std::string TextImageFile(const std::string& width, const std::string& height,
                                 char type, const std::string& pixels,
                                 const std::string& line_end = "\r\n") {
  return width + line_end + height + line_end + std::string(1, type) + line_end +
         TextPalettePlanes() + pixels;
}

using testing_support::WithoutFileOverride;

}  // namespace loader_files
