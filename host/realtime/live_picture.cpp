/*
 * Keeps the last frame taken as indices and a palette, and makes 32-bit pixels of it only on
 * request. Take composes a frame into the spare buffers, compares them with the kept ones and
 * swaps them in when they differ; Xrgb and Image read the kept ones. The converter has its own
 * copy of what it last converted, so several Takes may pass between two calls of Xrgb.
 */
#include "host/realtime/live_picture.h"

#include <algorithm>
#include <cstring>

#include "host/render/pixel_rows.h"

namespace host {

namespace {
constexpr size_t kPixels = static_cast<size_t>(LivePicture::kWidth) * LivePicture::kHeight;
}  // namespace

PixelPicture::PixelPicture() : pixels_(kPixels, 0), indices_(kPixels, 0) {}

const uint32_t* PixelPicture::Convert(const uint8_t* indices, const uint32_t* table) {
  // While valid_ is false the copies do not describe pixels_, so no row may be skipped. The
  // comparison reads the whole array, so table must hold 256 colours.
  const bool every_row = !valid_ || std::memcmp(table_.data(), table, sizeof table_) != 0;
  if (every_row) std::memcpy(table_.data(), table, sizeof table_);
  valid_ = true;
  constexpr int kW = LivePicture::kWidth;
  for (int y = 0; y < LivePicture::kHeight; ++y) {
    const size_t at = static_cast<size_t>(y) * kW;
    if (!every_row && std::memcmp(indices + at, &indices_[at], kW) == 0) continue;
    std::memcpy(&indices_[at], indices + at, kW);
    ConvertPixels(indices + at, table_.data(), &pixels_[at], kW);
  }
  return pixels_.data();
}

const uint32_t* PixelPicture::Fill(uint32_t colour) {
  std::fill(pixels_.begin(), pixels_.end(), colour);
  valid_ = false;
  return pixels_.data();
}

LivePicture::LivePicture()
    : indices_(kPixels, 0), indices_new_(kPixels, 0), palette_(256, 0), palette_new_(256, 0) {}

bool LivePicture::Take(const platform::FrameSource& frame) {
  // Nothing the picture is made of was touched since the last frame taken: it stands.
  still_ = have_ && frame.Generation() == generation_;
  if (still_) return false;
  generation_ = frame.Generation();
  bool changed = !have_;
  const bool blank = frame.Blank();
  if (blank) {
    // A blank frame leaves the kept indices alone, so the next lit frame must count as changed
    // even if its indices equal them.
    changed = changed || !blank_;
  } else {
    frame.Indexed(indices_new_.data(), palette_new_.data());
    changed = changed || blank_ || indices_new_ != indices_ || palette_new_ != palette_;
    if (changed) {
      // Swapping avoids a copy and leaves the old picture's buffers, still full size, for the next
      // frame.
      indices_.swap(indices_new_);
      palette_.swap(palette_new_);
    }
  }
  blank_ = blank;
  have_ = true;
  return changed;
}

const uint32_t* LivePicture::Xrgb() {
  if (blank_ || !have_) return xrgb_.Fill(0);
  return xrgb_.Convert(indices_.data(), palette_.data());
}

IndexedImage LivePicture::Image() const {
  IndexedImage image;
  image.width = kWidth;
  image.height = kHeight;
  if (blank_ || !have_) {
    // The display is off: black.
    image.pixels.assign(kPixels, 0);
    image.palette.assign(1, 0);
  } else {
    image.pixels = indices_;
    image.palette = palette_;
  }
  return image;
}

}  // namespace host
