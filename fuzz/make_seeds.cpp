// Writes the seed corpora of the loader fuzz targets: FOLDER/pcx and FOLDER/text_image,
// one file per fixture shape of the loader tests.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/screen/loader_files.h"

namespace {

using namespace loader_files;

// The folder is made first because an ofstream does not create one; binary mode keeps byte 10 from
// being translated.
void Put(const std::filesystem::path& folder, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string Quadrant() {
  std::string data;
  for (int y = 0; y < 200; ++y) {
    std::vector<uint8_t> row(320);
    // The left 200 columns reach at most 199 / 8 + 199 = 223, so they never meet the 250 on the
    // right.
    for (int x = 0; x < 320; ++x) row[x] = static_cast<uint8_t>(x < 200 ? x / 8 + y : 250);
    data += PcxEncodeRow(row);
  }
  return PcxFile(320, 200, data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const std::filesystem::path root = argv[1];
  const auto pcx = root / "pcx";
  // A byte with its top two bits set is a run marker, its low six bits the count: 0xC3 0x02 gives
  // 2, 2, 2.
  Put(pcx, "runs", PcxFile(4, 2, Bytes({0x01, 0xC3, 0x02, 0xC2, 0x03, 0x04, 0x05})));
  Put(pcx, "markers", PcxFile(3, 3, Bytes({0xC0, 0xC2, 0x09, 0x05, 0xC1, 0xFF, 0xFF, 0x07})));
  // The run of five crosses the end of a three-pixel row.
  Put(pcx, "run_past_row", PcxFile(3, 2, Bytes({0xC5, 0x08, 0x01})));
  Put(pcx, "planes", PcxFile(2, 2, Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 3));
  Put(pcx, "padding", PcxFile(3, 3, Bytes({1, 2, 3, 15, 4, 5, 6, 15, 7, 8, 9, 15}), 1, 4));
  std::string block;
  for (int i = 0; i < 2047; ++i) block.push_back(static_cast<char>(1 + i % 100));
  // After 2047 literals the marker 0xC3 is byte 2048 of the pixel data and its value byte 2049.
  Put(pcx, "block_end", PcxFile(1000, 3, block + Bytes({0xC3, 0x77, 0x05})));
  Put(pcx, "short_data", PcxFile(4, 1000, Bytes({1, 2})));
  Put(pcx, "short_palette", PcxFile(2, 1, Bytes({3, 4})).substr(0, 700));
  std::string rejected = PcxFile(2, 1, Bytes({3, 4}));
  // Byte 3 of a PCX header holds the bits per pixel.
  rejected[3] = 4;
  Put(pcx, "four_bits", rejected);
  Put(pcx, "quadrant", Quadrant());

  const auto text = root / "text_image";
  Put(text, "raw", TextImageFile("2", "1", 'R', Bytes({1, 2, 3, 13, 10, 26})));
  // The pixels include carriage return, line feed and 26, the DOS end-of-file mark.
  Put(text, "packed", TextImageFile("$13F", "199", 'P', Bytes({1, 0, 2, 1, 3, 2, 4, 3, 5, 255})));
  Put(text, "lf_only", TextImageFile("3", "1", 'R', Repeat(12, 7), "\n"));
  Put(text, "cr_only", TextImageFile("+3", "-1", 'P', Bytes({1, 5}), "\r"));
  Put(text, "empty_type", "2\r\n0\r\n\r\n" + TextPalettePlanes() + Bytes({7, 8, 9}));
  Put(text, "huge", TextImageFile("32767", "32767", 'P', Bytes({5, 4, 6, 5})));
  Put(text, "bad_number", TextImageFile("320abc", "200", 'R', ""));
  Put(text, "short", "  $0A\r\n\r\n 9\r\nR");
  return 0;
}
