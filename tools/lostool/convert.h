// Turning any image into a picture for the show: resizing to 320 x 200, then quantising to
// 256 colours or remapping onto a given palette.
//
// Invariants:
// - The palette of a result is in 6-bit DAC values, and the indices were chosen against
//   exactly those values as the DAC shows them, so what the show displays is what was chosen.
// - The same input and options give the same picture.
#pragma once

#include <string>

#include "tools/lostool/image_input.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/picture.h"

namespace lostool {

enum class ResizeMode {
  kFit,      // the whole image, its aspect kept, black bars where it does not reach
  kFill,     // the quadrant covered, its aspect kept, the overhang cut off evenly
  kStretch,  // the whole image onto the whole quadrant
};

// The shape of one pixel of the show's display, as tall as it is wide times this: 320 x 200
// pixels fill a 4:3 screen, so each is 6/5 as tall as wide.
constexpr double kDisplayPixelAspect = 6.0 / 5.0;

// The image (of square pixels) onto width x height pixels that are pixel_aspect as tall as
// wide: fit and fill keep the image's shape as those pixels show it.
RgbImage Resize(const RgbImage& in, int width, int height, ResizeMode mode,
                double pixel_aspect = kDisplayPixelAspect);

// At most 256 colours chosen for the image (libimagequant); returns an error message or "".
std::string Quantise(const RgbImage& in, bool dither, Picture* out);

// Each pixel to the nearest colour of the palette, with Floyd-Steinberg error diffusion
// when dithering.
Picture Remap(const RgbImage& in, const Palette6& palette, bool dither);

// What `lostool encode` makes of an image: resized to the quadrant, quantised to colours of
// its own or remapped onto a given palette, in either format.
struct EncodeRequest {
  Format format = Format::kPcx;
  bool packed = false;                // text-header format: colour and count pairs
  const Palette6* palette = nullptr;  // remap onto it; quantise when null
  bool dither = false;
  ResizeMode resize = ResizeMode::kFit;
  double pixel_aspect = kDisplayPixelAspect;  // 1 for square pixels
};
// The picture file's bytes in *bytes; returns an error message, or "".
std::string EncodeImage(const RgbImage& image, const EncodeRequest& request, std::string* bytes);

}  // namespace lostool
