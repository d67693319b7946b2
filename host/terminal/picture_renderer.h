// The show's 320 x 200 frames as terminal output, drawn with libchafa.
//
// Invariants: the picture keeps the display's 4:3 shape on the terminal's cells (a cell of
// unknown pixel size counts as twice as tall as wide) and stands centred. In symbol modes
// the frame is scaled to 8 x 8 pixels a cell, and only the cells whose scaled pixels differ
// from what the terminal shows are written again. What libchafa chose for a cell (its
// symbol and colours, as text) is kept by the cell's pixels: the attract loop shows the same
// cells again and again, so libchafa is asked only about cells not seen before, all of a
// frame at once in one strip. Sixel and kitty images are sent whole once and then only
// where they changed (sixel_image.h, kitty_image.h); in the crt look they show the look's
// picture at their size in device pixels (ImageSize), drawn one for one, and a change of
// look draws the image whole. The output of one
// Render is a complete piece: it starts and ends with the colours reset.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/terminal/input_decoder.h"
#include "platform/vga/registers.h"

typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaSymbolMap ChafaSymbolMap;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace host::terminal {

class KittyImage;
class SixelImage;

enum class Colors { kTruecolor, k256, k16 };
enum class Graphics { kSymbols, kSixel, kKitty };

struct RenderMode {
  Colors colors = Colors::kTruecolor;
  bool unicode = true;  // block and sextant symbols; ASCII when false
  Graphics graphics = Graphics::kSymbols;
  bool sextants = true;  // with unicode: sextants besides the blocks
  // Sixel: the colour registers the terminal has (at most 256 are used), and the largest
  // image it draws ({0, 0}: any).
  int sixel_registers = 256;
  PixelSize sixel_max;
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
  static constexpr int kFrameWidth = platform::vga::kFrameWidth;
  static constexpr int kFrameHeight = platform::vga::kFrameHeight;

  explicit PictureRenderer(RenderMode mode);
  ~PictureRenderer();
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  // The terminal's size. The next Render clears the screen and draws everything.
  void Resize(int cols, int rows, PixelSize cell);
  // Appends to out what the terminal needs to show frame (320 x 200 pixels 0x00RRGGBB).
  // Nothing when no cell changed.
  void Render(const uint32_t* frame, std::string* out);
  // The picture's size in device pixels where it is drawn as an image (sixel, kitty): its
  // cells times the cell size, kDefaultCell's when the terminal did not tell it; {0, 0} in
  // the symbol modes.
  PixelSize ImageSize() const;
  // Appends to out what the terminal needs to show picture (ImageSize(), 0x00RRGGBB), the
  // crt look's, one for one; only its rows [first_row, end_row) may differ from the picture
  // drawn before at this size. Nothing in the symbol modes.
  void RenderPicture(const uint32_t* picture, int first_row, int end_row, std::string* out);
  const CellRect& rect() const { return rect_; }
  // How many cells libchafa was asked about, and how many came from what it said before.
  uint64_t cells_chosen() const { return cells_chosen_; }
  uint64_t cells_reused() const { return cells_reused_; }

  // At most this many cells' text is kept; past it the store starts again empty.
  static constexpr size_t kKeptCells = 32768;
  // A cell's size when the terminal does not tell it, for images: the VGA's own text cell,
  // 8 x 16, which FitPicture's guess of a cell twice as tall as wide matches.
  static constexpr PixelSize kDefaultCell{8, 16};

 private:
  // A cell's 8 x 8 scaled pixels, as a 128-bit hash (two independent 64-bit lanes).
  struct CellKey {
    uint64_t a = 0, b = 0;
    bool operator==(const CellKey&) const = default;
  };
  struct CellKeyHash {
    size_t operator()(const CellKey& k) const { return static_cast<size_t>(k.a); }
  };
  // What libchafa prints for one cell: its symbol, and either the SGR parameters of its
  // two colours (a blank's foreground left out) or, for anything else, the attributes as
  // printed after a reset.
  struct CellText {
    std::string symbol;
    bool colours_only = false;
    std::string fg, bg;
    std::string attributes;
  };
  // The attributes in force in the piece being written: colours, or one cell's others.
  struct Written {
    std::string fg, bg;  // "" after a reset
    const CellText* other = nullptr;
  };
  static CellText MakeCellText(std::string attributes, std::string symbol);

  CellKey KeyOf(int col, int row) const;
  // Asks libchafa about the cells (indices, row by row), in that order, into texts.
  void Choose(const std::vector<int>& cells, const std::vector<CellText*>& texts);
  ChafaCanvas* StripCanvas(int cells);
  // Writes the cells of a row that have a text (row_cells: rect_.cols of them).
  void Emit(const CellText* const* row_cells, int row, std::string* out);

  // Places the image again for frames (320 x 200) or for the look's pictures.
  void PlaceImage(bool pictures);
  // Draws the image with draw, framed as every piece is; nothing when nothing changed.
  template <typename DrawFn>
  void DrawImage(DrawFn draw, std::string* out);

  // Scales the cells [c0, c1) x [r0, r1) of frame into scaled_.
  void Scale(const uint32_t* frame, int c0, int r0, int c1, int r1);
  // The columns [c0, c1) of each cell row whose source pixels differ from previous_, and
  // the source rows that differ in changed_rows_.
  void DirtyColumns(const uint32_t* frame, std::vector<int>* c0, std::vector<int>* c1);

  RenderMode mode_;
  int term_cols_ = 0, term_rows_ = 0;
  PixelSize cell_;
  CellRect rect_;
  bool full_ = true;
  bool pictures_ = false;  // the image shows the look's pictures
  std::vector<uint32_t> scaled_;    // 8 x 8 pixels a cell, as B, G, R, A bytes
  std::vector<uint32_t> previous_;  // the frame drawn last, 0x00RRGGBB
  // For each scaled column and row: the first source pixel and one past the last it covers.
  std::vector<int> src_x0_, src_x1_, src_y0_, src_y1_;
  // For each source column and row: the first and last cell that reads it.
  std::vector<std::pair<int, int>> cells_of_column_, cells_of_row_;
  ChafaSymbolMap* symbols_ = nullptr;
  ChafaTermInfo* term_info_ = nullptr;
  std::unique_ptr<KittyImage> kitty_;
  std::unique_ptr<SixelImage> sixel_;

  // Symbol modes.
  static constexpr int kStripCells = 32;  // the widest strip libchafa is given
  std::array<ChafaCanvas*, kStripCells + 1> strips_{};
  std::vector<uint32_t> strip_pixels_;
  std::vector<CellKey> shown_;  // for each cell, what the terminal shows
  std::unordered_map<CellKey, CellText, CellKeyHash> kept_;
  uint64_t cells_chosen_ = 0, cells_reused_ = 0;
  Written written_;
  // Scratch of one Render.
  std::vector<int> changed_rows_, candidates_, unseen_;
  std::vector<CellText*> unseen_texts_;
  std::vector<const CellText*> texts_;  // for each cell, its text when it is to be written
};

}  // namespace host::terminal
