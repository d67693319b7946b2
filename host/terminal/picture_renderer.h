// The show's 320 x 200 frames as terminal output, drawn with libchafa.
//
// Invariants: the picture keeps the display's 4:3 shape on the terminal's cells (a cell of
// unknown pixel size counts as twice as tall as wide) and stands centred. In symbol modes
// the frame is scaled to 8 x 8 pixels a cell, so that any rectangle of cells is a rectangle
// of pixels, and only the cells whose source pixels changed since the last frame are drawn
// again (in bands of neighbouring rows); sixel and kitty images are drawn whole. The
// output of one Render is a complete piece: it starts and ends with the colours reset.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/terminal/input_decoder.h"

typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaSymbolMap ChafaSymbolMap;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace host::terminal {

enum class Colors { kTruecolor, k256, k16 };
enum class Graphics { kSymbols, kSixel, kKitty };

struct RenderMode {
  Colors colors = Colors::kTruecolor;
  bool unicode = true;  // block and sextant symbols; ASCII when false
  Graphics graphics = Graphics::kSymbols;
};

// Where the picture stands, in cells (0-based).
struct CellRect {
  int x = 0, y = 0, cols = 0, rows = 0;
  bool operator==(const CellRect&) const = default;
};

// The largest 4:3 rectangle of cells in a terminal of cols x rows cells of the given pixel
// size ({0, 0}: unknown), centred. A sixel picture leaves the last row free, since a
// terminal scrolls when an image reaches it.
CellRect FitPicture(int cols, int rows, PixelSize cell, Graphics graphics = Graphics::kSymbols);

class PictureRenderer {
 public:
  static constexpr int kFrameWidth = 320;
  static constexpr int kFrameHeight = 200;

  explicit PictureRenderer(RenderMode mode);
  ~PictureRenderer();
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  // The terminal's size. The next Render clears the screen and draws everything.
  void Resize(int cols, int rows, PixelSize cell);
  // Appends to out what the terminal needs to show frame (320 x 200 pixels 0x00RRGGBB).
  // Nothing when no cell changed.
  void Render(const uint32_t* frame, std::string* out);
  const CellRect& rect() const { return rect_; }

 private:
  // Scales the cells [c0, c1) x [r0, r1) of frame into scaled_.
  void Scale(const uint32_t* frame, int c0, int r0, int c1, int r1);
  // The columns [c0, c1) of each cell row whose source pixels differ from previous_.
  void DirtyColumns(const uint32_t* frame, std::vector<int>* c0, std::vector<int>* c1) const;
  void DrawCells(int c0, int r0, int c1, int r1, std::string* out);
  ChafaCanvas* Canvas(int cols, int rows);

  RenderMode mode_;
  int term_cols_ = 0, term_rows_ = 0;
  PixelSize cell_;
  CellRect rect_;
  bool full_ = true;
  std::vector<uint32_t> scaled_;    // 8 x 8 pixels a cell, as B, G, R, A bytes
  std::vector<uint32_t> previous_;  // the frame drawn last, 0x00RRGGBB
  std::vector<uint32_t> image_;     // the frame with its alpha, for sixel and kitty
  // For each scaled column and row: the first source pixel and one past the last it covers.
  std::vector<int> src_x0_, src_x1_, src_y0_, src_y1_;
  // For each source column and row: the first and last cell that reads it.
  std::vector<std::pair<int, int>> cells_of_column_, cells_of_row_;
  ChafaSymbolMap* symbols_ = nullptr;
  ChafaTermInfo* term_info_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  int canvas_cols_ = 0, canvas_rows_ = 0;
};

}  // namespace host::terminal
