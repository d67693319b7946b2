// The picture of a live front end: what the display shows at each frame, taken from the
// emulated PC only when it may have changed, and as 32-bit pixels converted again only
// where it did.
//
// Invariants:
// - A frame whose generation is that of the last one taken is not composed: a still show
//   costs one comparison of two numbers a frame (still() tells so).
// - Take says whether the picture differs from the last one taken: the indices, the
//   palette, or the display turned off or on. A blank display is black, whatever memory holds.
// - PixelPicture converts through the one row conversion (pixel_rows.h) the rows whose
//   indices differ from the last conversion's, every row when the table changed.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/files/png.h"
#include "platform/host.h"
#include "platform/vga/registers.h"

namespace host {

// A frame's 320 x 200 indices as 32-bit pixels through a table of 256 colours.
class PixelPicture {
 public:
  PixelPicture();
  // The pixels of indices through table; only the rows that changed since the last call
  // under the same table are converted again.
  const uint32_t* Convert(const uint8_t* indices, const uint32_t* table);
  // Every pixel colour (a display that is off); the next Convert converts every row.
  const uint32_t* Fill(uint32_t colour);
  const uint32_t* pixels() const { return pixels_.data(); }

 private:
  std::vector<uint32_t> pixels_;
  std::vector<uint8_t> indices_;  // what pixels_ was converted from
  std::array<uint32_t, 256> table_{};
  bool valid_ = false;            // indices_ and table_ say what pixels_ holds
};

class LivePicture {
 public:
  static constexpr int kWidth = platform::vga::kFrameWidth;
  static constexpr int kHeight = platform::vga::kFrameHeight;

  LivePicture();
  // Takes the frame's picture; true when it differs from the last one taken (the first
  // always does).
  bool Take(const platform::FrameSource& frame);
  // Forgets the picture, so that the next frame is taken and counts as changed.
  void Forget() { have_ = false; }

  bool have() const { return have_; }
  bool still() const { return still_; }   // the last frame had the generation of the one before
  bool blank() const { return blank_; }
  const std::vector<uint8_t>& indices() const { return indices_; }
  const std::vector<uint32_t>& palette() const { return palette_; }
  // The picture as 0x00RRGGBB pixels (black while blank).
  const uint32_t* Xrgb();
  // As an indexed image (black while blank), for a screenshot.
  IndexedImage Image() const;

 private:
  bool have_ = false;
  bool still_ = false;
  bool blank_ = false;
  uint64_t generation_ = 0;
  std::vector<uint8_t> indices_, indices_new_;
  std::vector<uint32_t> palette_, palette_new_;
  PixelPicture xrgb_;
};

}  // namespace host
