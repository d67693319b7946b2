// The show's frames as sixel images in the frame's own colours.
//
// Invariants: the image is the frame scaled to the picture's cells in pixels, each target
// pixel the source pixel under its centre's left-top (no new colours); its colour registers
// are the frame's own colours (up to 256, which every frame of the adapter has at most;
// beyond that, the nearest of a 6 x 7 x 6 cube). The first image at a place is sent whole;
// after it only the bands of cell rows whose pixels changed, each an image of its own at its
// first row, so that the terminal keeps what lies outside them. Registers are defined in
// each image (terminals keep them per image, or share them: either way each image sets the
// colours it uses before it uses them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/registers.h"

namespace host::terminal {

class SixelImage {
 public:
  static constexpr int kWidth = platform::vga::kFrameWidth;
  static constexpr int kHeight = platform::vga::kFrameHeight;

  // The next Draw sends the whole image on cols x rows cells of cell_w x cell_h pixels from
  // cell (x, y) (0-based).
  void Place(int x, int y, int cols, int rows, int cell_w, int cell_h);
  // Appends what the terminal needs to show frame (0x00RRGGBB); nothing when it did not change.
  void Draw(const uint32_t* frame, std::string* out);

 private:
  // Writes the image of the target rows [y0, y1) (whole cell rows) at its cell.
  void Image(const uint32_t* frame, int y0, int y1, std::string* out);
  // The colour register of a pixel, defining it in this image when new.
  int Register(uint32_t rgb, std::string* out);

  int x_ = 0, y_ = 0, cols_ = 0, rows_ = 0, cell_w_ = 0, cell_h_ = 0;
  int width_ = 0, height_ = 0;  // the image in pixels
  bool whole_ = true;
  std::vector<uint32_t> previous_;
  std::vector<int> src_x_, src_y_;  // for each target column and row, its source pixel
  // For each source row, the first and one past the last cell row that shows it.
  std::vector<int> first_cell_row_, end_cell_row_;
  // The registers of the image being written: colour -> register, open addressing.
  std::vector<uint32_t> keys_;
  std::vector<int16_t> values_;
  int registers_ = 0;
  // Scratch of one band of six rows: the register of each pixel, and each register's sixels.
  std::vector<int16_t> band_;
  std::vector<uint8_t> sixels_;
  std::vector<int16_t> slot_of_;  // register -> its row of sixels_ in this band, -1 when none
  std::vector<int16_t> used_;     // the registers of this band, in their first order
  std::vector<uint8_t> changed_rows_;  // for each cell row, whether it is drawn again
};

}  // namespace host::terminal
