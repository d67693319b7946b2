#include "tools/lostool/writers.h"

namespace lostool {
namespace {

void Put16(std::string* out, int v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}

// 6-bit intensity to the 8 bits a PCX palette carries; the loader's shift right by two
// gives the 6 bits back.
uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4); }

}  // namespace

std::string EncodePcx(const Picture& picture) {
  const int bytes_per_line = picture.width + (picture.width & 1);
  std::string out;
  out.reserve(128 + static_cast<size_t>(picture.width) * picture.height + 769);
  out.push_back(10);  // ZSoft
  out.push_back(5);   // version 3.0 and later: a 256-colour palette may follow
  out.push_back(1);   // run-length encoding
  out.push_back(8);   // bits per pixel per plane
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, picture.width - 1);
  Put16(&out, picture.height - 1);
  Put16(&out, 72);  // resolution in dots per inch, for programs that print
  Put16(&out, 72);
  out.append(48, '\0');  // 16-colour palette, unused at 8 bits
  out.push_back(0);      // reserved
  out.push_back(1);      // planes
  Put16(&out, bytes_per_line);
  Put16(&out, 1);  // palette type: colour
  out.append(128 - out.size(), '\0');

  auto code = [&out](uint8_t colour, int count) {
    if (count > 1 || colour >= 0xC0) out.push_back(static_cast<char>(0xC0 | count));
    out.push_back(static_cast<char>(colour));
  };
  for (int y = 0; y < picture.height; ++y) {
    int x = 0;
    while (x < picture.width) {
      const uint8_t colour = picture.At(x, y);
      int run = 1;
      while (x + run < picture.width && run < 63 && picture.At(x + run, y) == colour) ++run;
      code(colour, run);
      x += run;
    }
    if (bytes_per_line != picture.width) code(0, 1);
  }
  out.push_back(12);
  for (uint8_t v : picture.palette) out.push_back(static_cast<char>(Expand6(v)));
  return out;
}

uint8_t PackedCount(int positions, bool first_pair) {
  // The run counter reads a new pair when it stands at 2 after a position, then counts
  // down by one as an 8-bit number: a first pair's count n covers n-1 positions, a later
  // one's n-2, with 0, 1 (and 2 for later pairs) wrapping round to 254 to 256.
  const int n = positions + (first_pair ? 1 : 2);
  return static_cast<uint8_t>(n & 0xFF);
}

int PackedPositions(uint8_t count, bool first_pair) {
  const int n = count < (first_pair ? 2 : 3) ? count + 256 : count;
  return n - (first_pair ? 1 : 2);
}

std::string EncodeTextImage(const Picture& picture, bool packed) {
  std::string out = std::to_string(picture.width - 1) + "\r\n" +
                    std::to_string(picture.height - 1) + "\r\n" + (packed ? "P" : "R") + "\r\n";
  for (int plane = 0; plane < 3; ++plane) {
    for (int i = 0; i < 256; ++i) out.push_back(static_cast<char>(picture.palette[i * 3 + plane]));
  }
  if (!packed) {
    out.append(picture.pixels.begin(), picture.pixels.end());
    return out;
  }
  // Runs pass from the end of one row to the start of the next, as the loader reads them.
  const size_t n = picture.pixels.size();
  bool first = true;
  for (size_t i = 0; i < n;) {
    const uint8_t colour = picture.pixels[i];
    size_t run = 1;
    while (i + run < n && run < 256 && picture.pixels[i + run] == colour) ++run;
    out.push_back(static_cast<char>(colour));
    out.push_back(static_cast<char>(PackedCount(static_cast<int>(run), first)));
    first = false;
    i += run;
  }
  return out;
}

}  // namespace lostool
