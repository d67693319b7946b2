// icongen: draws the program's icon from one of the bundled pictures: a square of the picture,
// as the show's loader draws it, scaled to the icon's size and quantised to 256 colours.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/files/png.h"
#include "host/run/message.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/render.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: icongen PICTURE X Y SIDE SIZE OUT.png  (the SIDE x SIDE square at X,Y as a SIZE x SIZE icon)\n");
  return 64;
}

// The whole argument must be a decimal number: an empty one, or one with trailing characters such
// as "12px", fails, and *value then stays as it was. strtol clamps an overflowing number to the
// end of long's range, which lies outside the limits passed here, so it fails too.
bool ParseInt(const char* text, int low, int high, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int x = 0, y = 0, side = 0, size = 0;
  // The count is tested first because the later terms read argv[2] to argv[5]. The sums come last
  // since they need both parsed numbers: X 200 with SIDE 120 ends exactly at column 320 and
  // passes, X 201 does not.
  if (argc != 7 || !ParseInt(argv[2], 0, lostool::kQuadrantWidth - 1, &x) ||
      !ParseInt(argv[3], 0, lostool::kQuadrantHeight - 1, &y) ||
      !ParseInt(argv[4], 1, lostool::kQuadrantHeight, &side) || !ParseInt(argv[5], 1, 1024, &size) ||
      x + side > lostool::kQuadrantWidth || y + side > lostool::kQuadrantHeight) {
    return Usage();
  }
  const lostool::RenderResult rendered = lostool::RenderFile(platform::pc, {.path = argv[1]});
  if (rendered.status != 0) {
    host::WriteMessage("icongen: " + std::string(argv[1]) + ": " + rendered.error_line);
    return 1;
  }
  const lostool::Picture square = lostool::Crop(rendered.screen, rendered.dac, x, y, side, side);
  // Resize takes true colours, so each palette index is first turned into its three colour bytes,
  // red first.
  lostool::RgbImage rgb{square.width, square.height, {}};
  for (uint8_t index : square.pixels) {
    const uint32_t c = lostool::PaletteXrgb(square.palette, index);
    rgb.rgb.insert(rgb.rgb.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                   static_cast<uint8_t>(c)});
  }
  lostool::Picture icon;
  const std::string error =
      lostool::Quantise(lostool::Resize(rgb, size, size, lostool::ResizeMode::kStretch), false, &icon);
  if (!error.empty()) {
    host::WriteMessage("icongen: " + error);
    return 1;
  }
  host::IndexedImage image{icon.width, icon.height, icon.pixels, {}};
  // All 256 palette entries are copied, used or not, so the indices in icon.pixels keep their
  // meaning.
  for (int i = 0; i < 256; ++i) image.palette.push_back(lostool::PaletteXrgb(icon.palette, i));
  const std::string written = host::WritePng(argv[6], image);
  if (!written.empty()) {
    host::WriteMessage("icongen: " + written);
    return 1;
  }
  return 0;
}
