// The show's frames as sixel images: in the plain look in the frame's own colours, in the
// crt look the look's picture (host/render/look.h) at the image's size.
//
// Invariants: in the plain look the image is the frame scaled to the picture's cells in
// pixels, each target pixel the source pixel under its centre's left-top (no new colours);
// its colour registers are the frame's own colours (up to 256, which every frame of the
// adapter has at most, or the fewer registers the terminal has; beyond that, the ordered
// dither below onto a cube that fits the registers). In the crt look the
// image is the look's picture one for one, and the picture as a whole is in one of two
// colourings, chosen again whenever the picture no longer fits the one it is in:
// - exact, its own colours, while the picture since it was last sent whole has at most 256
//   (a dark or few-coloured frame: about one frame in five of the show at 800 x 580, and
//   the look of a blank screen), or while it has at most the terminal's fewer registers;
// - else an ordered dither (an 8 x 8 Bayer matrix at the image's own pixel positions) onto
//   the fixed 6 x 7 x 6 cube (a smaller one for a terminal of fewer registers: 4 x 4 x 4 for
//   64, 2 x 4 x 2 for 16), register n always the cube's colour n. The look's picture has
//   thousands of colours (3400 in the median frame at 800 x 580, 18000 at 1280 x 960; a
//   band of one cell row up to 1000 and 5000), so most frames cannot be exact. The dither is
//   a function of a pixel's colour and place alone: a band sent again matches the pixels
//   around it, a still picture stays still, and no band's colours differ from its
//   neighbour's (as the nearest colours of a per-band fallback would); the cube's own
//   colours (black, white, the full phosphors) come out exact.
// The image is the picture's cells in pixels, unless the terminal draws no image that large
// (xterm's maxGraphicSize): then it is the largest 4:3 image within that, on the picture's
// cells at the whole cell nearest to its centre.
// The first image at a place is sent whole;
// after it only the bands of cell rows whose pixels changed, each an image of its own at its
// first row (in the crt look only as wide as the band's changed cells), so that the terminal
// keeps what lies outside them. Registers are defined in
// each image (terminals keep them per image, or share them: either way each image sets the
// colours it uses before it uses them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/terminal/input_decoder.h"
#include "platform/vga/registers.h"

namespace host::terminal {

class SixelImage {
 public:
  static constexpr int kWidth = platform::vga::kFrameWidth;
  static constexpr int kHeight = platform::vga::kFrameHeight;

  static constexpr int kAllRows = 1 << 30;

  // For a terminal of registers colour registers (8 to 256 used) that draws sixel images up
  // to largest ({0, 0}: any size).
  explicit SixelImage(int registers = 256, PixelSize largest = {});

  // A cube of colours that fits a number of registers, and its dither.
  struct Palette;

  // The next Draw sends the whole image on cols x rows cells of cell_w x cell_h pixels from
  // cell (x, y) (0-based). With look_picture, the frames Draw takes are the crt look's
  // pictures at the image's size (cols * cell_w x rows * cell_h) rather than the frame's
  // 320 x 200.
  void Place(int x, int y, int cols, int rows, int cell_w, int cell_h, bool look_picture = false);
  // Appends what the terminal needs to show frame (0x00RRGGBB); nothing when it did not change.
  // Only the rows [first_row, end_row) of frame may differ from the frame drawn before (the
  // rows a CrtPicture rendered); the others are not compared.
  void Draw(const uint32_t* frame, std::string* out, int first_row = 0, int end_row = kAllRows);

  int width() const { return width_; }
  int height() const { return height_; }
  // The crt look's picture as the image shows it: exactly, or dithered onto the cube.
  bool exact() const { return exact_; }

  // Where the image stands: its first cell, and its cells (the last row and column may be
  // part filled).
  int x() const { return x_; }
  int y() const { return y_; }
  int cols() const { return cols_; }
  int rows() const { return rows_; }

  // The look's colouring of the pixel at (x, y) of the image when dithered with 256
  // registers: its colour in the cube (0x00RRGGBB) and that colour's register.
  static uint32_t Dithered(uint32_t rgb, int x, int y);
  static int DitheredRegister(uint32_t rgb, int x, int y);

 private:
  // Writes the image of the target rows [y0, y1) (whole cell rows) at its cell.
  void Image(const uint32_t* frame, int y0, int y1, std::string* out);
  // The same of the look's picture, exactly or dithered, of the cell columns [c0, c1).
  void LookImage(const uint32_t* frame, int y0, int y1, int c0, int c1, std::string* out);
  // The image's start: the cursor at its cell and the raster attributes of rows [y0, y1)
  // and cell columns [c0, c1).
  void Start(int y0, int y1, int c0, int c1, std::string* out) const;
  // The colour register of a pixel, defining it in this image when new.
  int Register(uint32_t rgb, std::string* out);
  // Writes the sixels of the band of n rows of width pixels in band_.
  void Band(int n, int width, std::string* out);
  // Whether the colours of the rows [y0, y1) of frame join the picture's registers
  // (keys_, values_) within 256.
  bool Gather(const uint32_t* frame, int y0, int y1);
  void ClearRegisters();
  // Draws the look's picture whole, exactly when its colours fit the registers.
  void LookWhole(const uint32_t* frame, std::string* out);

  PixelSize largest_;
  int max_registers_ = 256;
  std::shared_ptr<const Palette> palette_;  // the cube for max_registers_
  int x_ = 0, y_ = 0, cols_ = 0, rows_ = 0, cell_w_ = 0, cell_h_ = 0;
  int width_ = 0, height_ = 0;  // the image in pixels
  int src_w_ = kWidth, src_h_ = kHeight;  // the frames Draw takes
  bool look_ = false;
  bool exact_ = false;  // the look's picture is shown in its own colours
  bool whole_ = true;
  std::vector<uint32_t> previous_;
  std::vector<int> src_x_, src_y_;  // for each target column and row, its source pixel
  // For each source row, the first and one past the last cell row that shows it.
  std::vector<int> first_cell_row_, end_cell_row_;
  // The registers of the image being written (in the look, of the picture while it is
  // exact): colour -> register, open addressing.
  std::vector<uint32_t> keys_;
  std::vector<int16_t> values_;
  int registers_ = 0;
  // Scratch of one band of six rows: the register of each pixel, and each register's sixels.
  std::vector<int16_t> band_;
  std::vector<uint8_t> sixels_;
  std::vector<int16_t> slot_of_;  // register -> its row of sixels_ in this band, -1 when none
  std::vector<int16_t> used_;     // the registers of this band, in their first order
  std::vector<uint8_t> changed_rows_;  // for each cell row, whether it is drawn again
  std::vector<int> col0_, col1_;       // in the look: for each cell row, its changed cell columns
  std::vector<uint8_t> defined_;       // dithered: each register, whether this image defined it
  std::vector<uint32_t> colour_of_;    // in the look, while exact: each register's colour
};

}  // namespace host::terminal
