// What a picture file's header says, read as the show's loaders read it, without drawing:
// the facts that `lostool info` prints and `lostool check` judges.
//
// Invariants:
// - Reading never fails: whatever the bytes, the result says what the loader would make of
//   them (a header test that fails, a malformed number, a file that ends early).
// - A text-header file is read with the loader's rules: blanks and control bytes before a
//   number passed over except 26, at most 32 token bytes, "+"/"-", decimal or "$" hex, the
//   low 16 bits kept; a line ends at CR (with a directly following LF); every byte after
//   the end of the file reads as 26.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lostool/picture.h"

namespace lostool {

enum class Format { kPcx, kText };

// The format by content: a first byte of 10 (the PCX manufacturer byte) means PCX.
Format DetectFormat(const std::string& bytes);
// How many bytes of a file DetectFormat looks at.
constexpr size_t kFormatBytes = 1;

struct PcxInfo {
  uint32_t file_size = 0;
  bool header_ok = false;  // manufacturer 10, 8 bits per pixel, at least 128 bytes
  uint8_t manufacturer = 0, version = 0, encoding = 0, bits_per_pixel = 0, planes = 0;
  uint16_t left = 0, top = 0, right = 0, bottom = 0;
  uint16_t width = 0, height = 0;  // as the loader computes them, modulo 65536
  uint16_t bytes_per_line = 0;
  bool has_palette_block = false;  // at least 769 bytes
  uint8_t palette_marker = 0;      // the byte at file size - 769
  Palette6 palette{};              // the block shifted to 6 bits
  // Where decoding the image's width x height pixels ends, as the loader reads the codes
  // (the file size when the data runs out first), and how many runs cross a row's end.
  uint32_t data_end = 0;
  bool data_complete = false;
  uint32_t runs_across_rows = 0;
};
PcxInfo ReadPcxInfo(const std::string& bytes);

struct TextImageInfo {
  uint32_t file_size = 0;
  bool number_error = false;  // a malformed width or height token: error 106
  std::string bad_token;
  int16_t width_value = 0, height_value = 0;  // as the header lines give them
  uint8_t type = 0;
  bool packed = false;
  bool lf_only = false;        // the header has line feeds but reaches no carriage return in time
  bool palette_complete = false;
  Palette6 palette{};          // as stored (values above 63 kept)
  bool palette_above_63 = false;
  uint32_t palette_offset = 0;  // the first palette byte
  uint32_t data_offset = 0;     // the first pixel byte
  uint64_t positions = 0;      // pixel positions the header covers at (0, 0)
  uint64_t data_needed = 0;    // bytes of pixel data those positions take
  uint64_t data_present = 0;   // bytes from data_offset to the end of the file
  int Width() const { return width_value + 1; }
  int Height() const { return height_value + 1; }
};
TextImageInfo ReadTextImageInfo(const std::string& bytes);

// The human-readable description `lostool info` prints: header fields, sizes, palette and
// warnings, one item a line.
std::vector<std::string> DescribePicture(const std::string& name, const std::string& bytes);
// The warnings alone (also used by `lostool check`).
std::vector<std::string> PictureWarnings(const std::string& bytes);

}  // namespace lostool
