/*
 * Makes pictures for the places and finds the palette that the remapped ones need.
 * MakePlacePicture and Recoloured both end in EncodeImage, the first with a given image, the
 * second with a file drawn back to RGB. Loading and drawing share one static machine that each
 * call resets, so calls must not overlap.
 */
#include "tools/lostool/places.h"

#include "platform/machine.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/render.h"

namespace lostool {
namespace {

// The machine that pictures are made and judged on.
platform::Machine& PlacesMachine() {
  static platform::Machine machine;
  return machine;
}

}  // namespace

int PlaceNamed(std::string_view file) {
  for (int i = 0; i < 4; ++i) {
    if (file == kPlaces[i].file) return i;
  }
  return -1;
}

Palette6 PaletteInForce(const platform::MemoryFiles& made, const std::string& folder) {
  // Leaving out places 2 and 3 makes dac what the first two pictures leave.
  const bool skip[4] = {false, false, true, true};
  return LoadPictureSet(PlacesMachine(), folder.empty() ? "." : folder, skip, &made).dac;
}

std::string MakePlacePicture(int place, const RgbImage& image, const platform::MemoryFiles& made,
                             const std::string& folder, std::string* bytes) {
  EncodeRequest request;
  request.format = kPlaces[place].format;
  request.packed = kPlaces[place].packed;
  // Declared outside the if because request keeps a pointer to it that EncodeImage reads.
  Palette6 palette{};
  if (kPlaces[place].remapped) {
    palette = PaletteInForce(made, folder);
    request.palette = &palette;
  }
  return EncodeImage(image, request, bytes);
}

std::string Recoloured(int place, const std::string& bytes, const Palette6& palette) {
  const std::string name = kPlaces[place].file;
  // Files in memory open first, so the bare name reads these bytes and not a file on disk.
  const platform::MemoryFiles alone = {{name, bytes}};
  RenderRequest render;
  render.path = name;
  render.format = kPlaces[place].format;
  render.memory = &alone;
  const RenderResult drawn = RenderFile(PlacesMachine(), render);
  if (drawn.status != 0 || !drawn.refused.empty()) return "";
  const Picture own = Crop(drawn.screen, drawn.dac, 0, 0, kQuadrantWidth, kQuadrantHeight);
  RgbImage image;
  image.width = own.width;
  image.height = own.height;
  image.rgb.resize(static_cast<size_t>(own.width) * own.height * 3);
  for (size_t i = 0; i < own.pixels.size(); ++i) {
    // The colour is 0x00RRGGBB, so 0x123456 is stored as 0x12, 0x34, 0x56.
    const uint32_t c = PaletteXrgb(own.palette, own.pixels[i]);
    image.rgb[i * 3] = static_cast<uint8_t>(c >> 16);
    image.rgb[i * 3 + 1] = static_cast<uint8_t>(c >> 8);
    image.rgb[i * 3 + 2] = static_cast<uint8_t>(c);
  }
  EncodeRequest request;
  request.format = kPlaces[place].format;
  request.palette = &palette;
  request.resize = ResizeMode::kStretch;  // 320 x 200 onto 320 x 200: each pixel as it is
  std::string out;
  if (!EncodeImage(image, request, &out).empty()) return "";
  return out;
}

}  // namespace lostool
