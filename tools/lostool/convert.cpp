/*
 * Encoding takes three steps in memory: the image is resampled to the quadrant, its colours are
 * reduced to at most 256 palette entries in 6-bit DAC values, and indices and palette are turned
 * into file bytes. The reduction either lets libimagequant choose the colours or searches a given
 * palette for the nearest ones; both fill the same Picture, so the writers need not know which was
 * used. The resizing must come first, because colours are chosen for the pixels that will be
 * shown, black bars included.
 */
#include "tools/lostool/convert.h"

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "tools/lostool/writers.h"

namespace lostool {
namespace {

// One bilinear sample of the source at (x, y) in pixel-centre coordinates.
void Sample(const RgbImage& in, double x, double y, double* rgb) {
  // Positions outside the image repeat its edge pixels: enlarging to twice the size puts the first
  // sample at -0.25, which becomes 0. After the clamp nothing is negative, so the casts below
  // round down.
  x = std::clamp(x, 0.0, in.width - 1.0);
  y = std::clamp(y, 0.0, in.height - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, in.width - 1), y1 = std::min(y0 + 1, in.height - 1);
  const double fx = x - x0, fy = y - y0;
  for (int c = 0; c < 3; ++c) {
    auto at = [&](int px, int py) { return static_cast<double>(in.rgb[(static_cast<size_t>(py) * in.width + px) * 3 + c]); };
    const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
    const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    // Adds to rgb instead of setting it; the caller starts from zero and divides by the number of
    // samples.
    rgb[c] += top * (1 - fy) + bottom * fy;
  }
}

// A squared distance that counts green most and blue least, roughly as the eye does. It is at most
// 9 * 255 * 255 = 585225, well within an int.
int Weighted(int dr, int dg, int db) { return 3 * dr * dr + 4 * dg * dg + 2 * db * db; }

}  // namespace

// Goes through the destination pixels and looks up where each lies in the source. Pixels that the
// image does not reach keep the zeros they are given first, which are the black bars.
RgbImage Resize(const RgbImage& in, int width, int height, ResizeMode mode, double pixel_aspect) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  // Source pixels per destination pixel, and the destination area the image covers.
  double sx = static_cast<double>(in.width) / width, sy = static_cast<double>(in.height) / height;
  double ox = 0, oy = 0;  // where destination (0, 0) lies in the source
  int x_begin = 0, x_end = width, y_begin = 0, y_end = height;
  if (mode != ResizeMode::kStretch) {
    // Source pixels per destination column; a destination row takes pixel_aspect times as
    // many source rows, so that a circle stays round on the display.
    const double s = mode == ResizeMode::kFit ? std::max(sx, sy / pixel_aspect) : std::min(sx, sy / pixel_aspect);
    // Fit takes the larger scale so that both sides go in, fill the smaller so that both are
    // covered. A 400 x 400 image fitted to 320 x 200 at 6/5 has s = 1.667 and sy = 2, covers 240 x
    // 200 and fills columns 40 to 279.
    sx = s;
    sy = s * pixel_aspect;
    const double covered_w = in.width / sx, covered_h = in.height / sy;
    // Centres the image: the offset is negative where bars remain, and positive where fill cuts
    // the same amount from both sides.
    ox = (in.width - width * sx) / 2;
    oy = (in.height - height * sy) / 2;
    if (mode == ResizeMode::kFit) {
      x_begin = static_cast<int>(std::lround((width - covered_w) / 2));
      x_end = x_begin + static_cast<int>(std::lround(covered_w));
      y_begin = static_cast<int>(std::lround((height - covered_h) / 2));
      y_end = y_begin + static_cast<int>(std::lround(covered_h));
    }
  }
  // Downscaling averages a grid of samples over each destination pixel's footprint.
  const int nx = std::clamp(static_cast<int>(std::ceil(sx)), 1, 8);
  const int ny = std::clamp(static_cast<int>(std::ceil(sy)), 1, 8);
  for (int y = std::max(y_begin, 0); y < std::min(y_end, height); ++y) {
    for (int x = std::max(x_begin, 0); x < std::min(x_end, width); ++x) {
      double rgb[3] = {0, 0, 0};
      for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
          // Each sample lies in the middle of its share of the pixel, and the final - 0.5 turns
          // edge coordinates into pixel-centre ones. With sx = 2 and ox = 0, column 0 samples the
          // source at 0 and 1.
          Sample(in, ox + (x + (i + 0.5) / nx) * sx - 0.5, oy + (y + (j + 0.5) / ny) * sy - 0.5, rgb);
        }
      }
      for (int c = 0; c < 3; ++c) {
        out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(std::clamp(std::lround(rgb[c] / (nx * ny)), 0L, 255L));
      }
    }
  }
  return out;
}

std::string Quantise(const RgbImage& in, bool dither, Picture* out) {
  const size_t n = static_cast<size_t>(in.width) * in.height;
  // libimagequant keeps a pointer to these pixels instead of copying them, so the buffer is
  // declared before the image object and outlives it.
  std::vector<uint8_t> rgba(n * 4);
  for (size_t i = 0; i < n; ++i) {
    rgba[i * 4] = in.rgb[i * 3];
    rgba[i * 4 + 1] = in.rgb[i * 3 + 1];
    rgba[i * 4 + 2] = in.rgb[i * 3 + 2];
    rgba[i * 4 + 3] = 255;
  }
  std::unique_ptr<liq_attr, void (*)(liq_attr*)> attr(liq_attr_create(), liq_attr_destroy);
  if (!attr) return "libimagequant: cannot start";
  liq_set_max_colors(attr.get(), 256);
  // The DAC has six bits per channel: let the quantiser choose among those levels only.
  liq_set_min_posterization(attr.get(), 2);
  std::unique_ptr<liq_image, void (*)(liq_image*)> image(
      liq_image_create_rgba(attr.get(), rgba.data(), in.width, in.height, 0), liq_image_destroy);
  if (!image) return "libimagequant: cannot take the image";
  liq_result* raw_result = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw_result) != LIQ_OK) return "libimagequant: quantisation failed";
  std::unique_ptr<liq_result, void (*)(liq_result*)> result(raw_result, liq_result_destroy);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  out->width = in.width;
  out->height = in.height;
  out->pixels.assign(n, 0);
  if (liq_write_remapped_image(result.get(), image.get(), out->pixels.data(), n) != LIQ_OK) {
    return "libimagequant: remapping failed";
  }
  // Fetched after the remapping, since libimagequant can still refine the palette while it remaps.
  const liq_palette* palette = liq_get_palette(result.get());
  out->palette.fill(0);
  for (unsigned i = 0; i < palette->count && i < 256; ++i) {
    out->palette[i * 3] = Nearest6(palette->entries[i].r);
    out->palette[i * 3 + 1] = Nearest6(palette->entries[i].g);
    out->palette[i * 3 + 2] = Nearest6(palette->entries[i].b);
  }
  return "";
}

// Searches all 256 entries for each pixel; of equally near ones the lowest index wins, which keeps
// the result repeatable.
Picture Remap(const RgbImage& in, const Palette6& palette, bool dither) {
  Picture out;
  out.width = in.width;
  out.height = in.height;
  out.palette = palette;
  out.pixels.assign(static_cast<size_t>(in.width) * in.height, 0);
  int shown[256][3];
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) shown[i][c] = Dac6To8(palette[i * 3 + c] & 63);
  }
  // Errors carried to the next row and within the row, in 1/16 units of a sample.
  std::vector<int> next((in.width + 2) * 3, 0), current((in.width + 2) * 3, 0);
  for (int y = 0; y < in.height; ++y) {
    std::swap(next, current);
    std::fill(next.begin(), next.end(), 0);
    const bool forward = (y & 1) == 0;  // serpentine order spreads the error evenly
    for (int k = 0; k < in.width; ++k) {
      const int x = forward ? k : in.width - 1 - k;
      int want[3];
      for (int c = 0; c < 3; ++c) {
        const int v = in.rgb[(static_cast<size_t>(y) * in.width + x) * 3 + c];
        // Cell x + 1 belongs to pixel x. The spare cell at either end takes error pushed past the
        // edge of the row, where it is dropped.
        want[c] = dither ? std::clamp(v + current[(x + 1) * 3 + c] / 16, 0, 255) : v;
      }
      int best = 0, best_d = INT32_MAX;
      for (int i = 0; i < 256; ++i) {
        const int d = Weighted(want[0] - shown[i][0], want[1] - shown[i][1], want[2] - shown[i][2]);
        if (d < best_d) {
          best_d = d;
          best = i;
        }
      }
      out.At(x, y) = static_cast<uint8_t>(best);
      if (!dither) continue;
      const int ahead = forward ? 1 : -1;
      for (int c = 0; c < 3; ++c) {
        // The shares 7, 3, 5 and 1 add up to 16, so an error of 16 passes on exactly those
        // amounts. On odd rows ahead is -1, which mirrors the pattern to match the direction of
        // travel.
        const int e = want[c] - shown[best][c];
        current[(x + 1 + ahead) * 3 + c] += e * 7;
        next[(x + 1 - ahead) * 3 + c] += e * 3;
        next[(x + 1) * 3 + c] += e * 5;
        next[(x + 1 + ahead) * 3 + c] += e * 1;
      }
    }
  }
  return out;
}

// *bytes is set only on success; of the two ways to reduce the colours only Quantise can fail.
std::string EncodeImage(const RgbImage& image, const EncodeRequest& request, std::string* bytes) {
  const RgbImage sized = Resize(image, kQuadrantWidth, kQuadrantHeight, request.resize, request.pixel_aspect);
  Picture picture;
  if (request.palette != nullptr) {
    picture = Remap(sized, *request.palette, request.dither);
  } else if (const std::string error = Quantise(sized, request.dither, &picture); !error.empty()) {
    return error;
  }
  *bytes = request.format == Format::kPcx ? EncodePcx(picture) : EncodeTextImage(picture, request.packed);
  return "";
}

}  // namespace lostool
