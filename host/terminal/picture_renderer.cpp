/*
 * Turns the show's frames into terminal output through libchafa, as symbols or as one sixel or
 * kitty image. Resize fits a 4:3 rectangle of cells and marks the next frame as full; nothing is
 * drawn until Render. For symbols, Render scales the frame to 8 x 8 pixels a cell, and later
 * frames rescale and redraw only bands of cells whose source pixels changed. For images, the whole
 * frame goes to libchafa whenever it differs from the last. Both paths share one cached canvas,
 * rebuilt when another size is asked for.
 */
#include "host/terminal/picture_renderer.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::terminal {
namespace {

constexpr int kCellPixels = 8;  // libchafa works on 8 x 8 pixels a cell
// The frame's pixels carry no alpha, and libchafa would take alpha 0 as transparent.
constexpr uint32_t kOpaque = 0xFF000000u;
// A cell's size when the terminal does not tell it, for sixel and kitty images.
constexpr PixelSize kDefaultCell{8, 16};

ChafaCanvasMode CanvasMode(Colors colors) {
  switch (colors) {
    case Colors::kTruecolor: return CHAFA_CANVAS_MODE_TRUECOLOR;
    // Colours 0 to 15 differ from terminal to terminal; 16 to 255 are the same everywhere.
    case Colors::k256: return CHAFA_CANVAS_MODE_INDEXED_240;
    case Colors::k16: return CHAFA_CANVAS_MODE_INDEXED_16;
  }
  // Reached only by a value outside the enumerators.
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

ChafaPixelMode PixelMode(Graphics graphics) {
  switch (graphics) {
    case Graphics::kSymbols: return CHAFA_PIXEL_MODE_SYMBOLS;
    case Graphics::kSixel: return CHAFA_PIXEL_MODE_SIXELS;
    case Graphics::kKitty: return CHAFA_PIXEL_MODE_KITTY;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

// Takes 0-based cells; the terminal counts from 1, so row 0, column 6 becomes "ESC [ 1 ; 7 H".
void AppendCursor(std::string* out, int row, int col) {
  *out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

}  // namespace

// The largest centred 4:3 rectangle, limited by height first, then by width. With 8 x 16 cells, 80
// x 25 gives 67 columns and 25 rows at x 6; 40 x 25 is too narrow for 67, so it gives 40 columns
// and 15 rows at y 5.
CellRect FitPicture(int cols, int rows, PixelSize cell, Graphics graphics) {
  // A terminal may scroll when a sixel image reaches its last row, so one row stays free below,
  // unless there is only one.
  if (graphics == Graphics::kSixel) rows -= 1;
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  // If either side of the cell is unknown, both are replaced, by a cell twice as high as wide.
  const double cw = cell.width > 0 && cell.height > 0 ? cell.width : 1.0;
  const double ch = cell.width > 0 && cell.height > 0 ? cell.height : 2.0;
  // The picture's pixels: width / height = 4 / 3.
  int pic_rows = rows;
  int pic_cols = static_cast<int>(std::lround(pic_rows * ch * 4.0 / (3.0 * cw)));
  if (pic_cols > cols) {
    pic_cols = cols;
    pic_rows = std::clamp(static_cast<int>(std::lround(pic_cols * cw * 3.0 / (4.0 * ch))), 1, rows);
  }
  pic_cols = std::max(pic_cols, 1);
  return {(cols - pic_cols) / 2, (rows - pic_rows) / 2, pic_cols, pic_rows};
}

PictureRenderer::PictureRenderer(RenderMode mode) : mode_(mode) {
  // One thread: the renderer runs beside the show, and more threads cost more CPU time.
  chafa_set_n_threads(1);
  symbols_ = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols_, mode_.unicode ? static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BLOCK |
                                                             CHAFA_SYMBOL_TAG_SEXTANT)
                              : CHAFA_SYMBOL_TAG_ASCII);
  // The fallback sequences do not depend on the environment's TERM. The info is a reference of our
  // own, released in the destructor.
  term_info_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
}

PictureRenderer::~PictureRenderer() {
  // Null when nothing was drawn since the last Resize.
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  chafa_term_info_unref(term_info_);
  chafa_symbol_map_unref(symbols_);
}

void PictureRenderer::Resize(int cols, int rows, PixelSize cell) {
  term_cols_ = cols;
  term_rows_ = rows;
  cell_ = cell;
  rect_ = FitPicture(cols, rows, cell, mode_.graphics);
  full_ = true;
  // Canvas compares only columns and rows, so a canvas kept here would hide a change of the cell's
  // pixel size.
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  canvas_ = nullptr;
}

// The canvas stays owned by the renderer, and the next call with another size frees it, so callers
// must not keep the pointer.
ChafaCanvas* PictureRenderer::Canvas(int cols, int rows) {
  if (canvas_ != nullptr && canvas_cols_ == cols && canvas_rows_ == rows) return canvas_;
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_canvas_mode(config, CanvasMode(mode_.colors));
  chafa_canvas_config_set_pixel_mode(config, PixelMode(mode_.graphics));
  chafa_canvas_config_set_symbol_map(config, symbols_);
  // The least work that still picks symbols by shape: the show changes up to 70 frames a second.
  chafa_canvas_config_set_work_factor(config, 0.1f);
  // Cursor moves and repeats are left out: the Linux console and screen lack some of them.
  chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
  if (mode_.graphics != Graphics::kSymbols) {
    const PixelSize cell = cell_.width > 0 && cell_.height > 0 ? cell_ : kDefaultCell;
    chafa_canvas_config_set_cell_geometry(config, cell.width, cell.height);
  }
  canvas_ = chafa_canvas_new(config);
  // The canvas holds its own copy of the settings.
  chafa_canvas_config_unref(config);
  canvas_cols_ = cols;
  canvas_rows_ = rows;
  return canvas_;
}

// A box filter from 320 x 200 onto 8 x 8 pixels a cell: each target pixel is the mean of
// the source pixels it covers (at least one).
void PictureRenderer::Scale(const uint32_t* frame, int c0, int r0, int c1, int r1) {
  const int w = rect_.cols * kCellPixels;
  for (int y = r0 * kCellPixels; y < r1 * kCellPixels; ++y) {
    const int sy0 = src_y0_[y], sy1 = src_y1_[y];
    uint32_t* row = &scaled_[static_cast<size_t>(y) * w];
    // When enlarging, neighbouring target rows often read the same source rows, so the finished
    // row above is copied. The first row of the range is always computed, since this call has not
    // refreshed the one above it.
    if (y > r0 * kCellPixels && sy0 == src_y0_[y - 1] && sy1 == src_y1_[y - 1]) {
      std::copy(row - w + c0 * kCellPixels, row - w + c1 * kCellPixels, row + c0 * kCellPixels);
      continue;
    }
    for (int x = c0 * kCellPixels; x < c1 * kCellPixels; ++x) {
      const int sx0 = src_x0_[x], sx1 = src_x1_[x];
      if (sx1 - sx0 == 1 && sy1 - sy0 == 1) {
        row[x] = frame[sy0 * kFrameWidth + sx0] | kOpaque;
        continue;
      }
      // The sums cannot overflow: even all 64000 source pixels at 255 make 16320000. Each range
      // holds at least one pixel, so n is never 0.
      uint32_t r = 0, g = 0, b = 0, n = 0;
      for (int sy = sy0; sy < sy1; ++sy) {
        for (int sx = sx0; sx < sx1; ++sx) {
          const uint32_t p = frame[sy * kFrameWidth + sx];
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
          ++n;
        }
      }
      row[x] = kOpaque | (r / n) << 16 | (g / n) << 8 | (b / n);
    }
  }
}

// Gives each row of cells its changed columns as [c0, c1). A row without changes keeps c0 = cols
// and c1 = 0, an empty range.
void PictureRenderer::DirtyColumns(const uint32_t* frame, std::vector<int>* c0, std::vector<int>* c1) const {
  c0->assign(rect_.rows, rect_.cols);
  c1->assign(rect_.rows, 0);
  // The changed source pixels, row by row, widened to the cells that cover them.
  for (int sy = 0; sy < kFrameHeight; ++sy) {
    const uint32_t* a = frame + sy * kFrameWidth;
    const uint32_t* b = previous_.data() + sy * kFrameWidth;
    if (std::memcmp(a, b, kFrameWidth * sizeof(uint32_t)) == 0) continue;
    // Neither search needs a bound, because memcmp has just found a difference in this row.
    int first = 0, last = kFrameWidth - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    for (int r = cells_of_row_[sy].first; r <= cells_of_row_[sy].second; ++r) {
      (*c0)[r] = std::min((*c0)[r], cells_of_column_[first].first);
      (*c1)[r] = std::max((*c1)[r], cells_of_column_[last].second + 1);
    }
  }
}

// Scale must have filled these cells first. The rectangle is read in place from the whole
// picture's buffer, hence the row stride of w pixels, not of the rectangle's width.
void PictureRenderer::DrawCells(int c0, int r0, int c1, int r1, std::string* out) {
  const int w = rect_.cols * kCellPixels;
  ChafaCanvas* canvas = Canvas(c1 - c0, r1 - r0);
  const uint32_t* first = &scaled_[static_cast<size_t>(r0) * kCellPixels * w + c0 * kCellPixels];
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                               reinterpret_cast<const guint8*>(first), (c1 - c0) * kCellPixels,
                               (r1 - r0) * kCellPixels, w * 4);
  GString* text = chafa_canvas_print(canvas, term_info_);
  // One row of cells a line; each goes to its place.
  std::string_view rows(text->str, text->len);
  for (int r = r0; r < r1 && !rows.empty(); ++r) {
    // The last line may have no newline; find then gives npos, and the two min calls keep the cut
    // within the text.
    const size_t end = std::min(rows.find('\n'), rows.size());
    AppendCursor(out, rect_.y + r, rect_.x + c0);
    out->append(rows.substr(0, end));
    rows.remove_prefix(std::min(end + 1, rows.size()));
  }
  g_string_free(text, TRUE);
}

void PictureRenderer::Render(const uint32_t* frame, std::string* out) {
  // FitPicture gives at least one column, so this stops only a call before Resize.
  if (rect_.cols <= 0) return;
  const size_t start = out->size();
  const size_t n = static_cast<size_t>(kFrameWidth) * kFrameHeight;
  if (mode_.graphics != Graphics::kSymbols) {
    // full_ is tested first because image_ may still be empty then. The stored copy is opaque, so
    // the new pixels get the same alpha before they are compared.
    if (!full_ && std::equal(frame, frame + n, image_.begin(),
                             [](uint32_t a, uint32_t b) { return (a | kOpaque) == b; })) {
      return;
    }
    image_.resize(n);
    for (size_t i = 0; i < n; ++i) image_[i] = frame[i] | kOpaque;
    *out += "\x1b[0m";
    // After a Resize the old picture may lie outside the new rectangle, so the screen is cleared
    // once.
    if (full_) *out += "\x1b[H\x1b[2J";
    full_ = false;
    // Kitty keeps every image it was sent; the one shown before is dropped.
    if (mode_.graphics == Graphics::kKitty) *out += "\x1b_Ga=d,d=A,q=2\x1b\\";
    ChafaCanvas* canvas = Canvas(rect_.cols, rect_.rows);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(image_.data()), kFrameWidth,
                                 kFrameHeight, kFrameWidth * 4);
    GString* text = chafa_canvas_print(canvas, term_info_);
    AppendCursor(out, rect_.y, rect_.x);
    out->append(text->str, text->len);
    g_string_free(text, TRUE);
    *out += "\x1b[0m";
    return;
  }

  if (full_) {
    const int w = rect_.cols * kCellPixels, h = rect_.rows * kCellPixels;
    scaled_.assign(static_cast<size_t>(w) * h, 0);
    src_x0_.resize(w);
    src_x1_.resize(w);
    src_y0_.resize(h);
    src_y1_.resize(h);
    for (int x = 0; x < w; ++x) {
      // Scaled column x reads source columns [src_x0_, src_x1_), at least one. At 20 cells w is
      // 160 and column 1 reads 2 and 3; at 80 cells w is 640 and columns 0 and 1 both read 0.
      src_x0_[x] = x * kFrameWidth / w;
      src_x1_[x] = std::max(src_x0_[x] + 1, (x + 1) * kFrameWidth / w);
    }
    for (int y = 0; y < h; ++y) {
      src_y0_[y] = y * kFrameHeight / h;
      src_y1_[y] = std::max(src_y0_[y] + 1, (y + 1) * kFrameHeight / h);
    }
    // The first and last cell whose scaled pixels read each source column and row.
    cells_of_column_.assign(kFrameWidth, {rect_.cols, -1});
    cells_of_row_.assign(kFrameHeight, {rect_.rows, -1});
    for (int x = 0; x < w; ++x) {
      for (int sx = src_x0_[x]; sx < src_x1_[x]; ++sx) {
        cells_of_column_[sx].first = std::min(cells_of_column_[sx].first, x / kCellPixels);
        cells_of_column_[sx].second = std::max(cells_of_column_[sx].second, x / kCellPixels);
      }
    }
    for (int y = 0; y < h; ++y) {
      for (int sy = src_y0_[y]; sy < src_y1_[y]; ++sy) {
        cells_of_row_[sy].first = std::min(cells_of_row_[sy].first, y / kCellPixels);
        cells_of_row_[sy].second = std::max(cells_of_row_[sy].second, y / kCellPixels);
      }
    }
    *out += "\x1b[0m\x1b[H\x1b[2J";
    Scale(frame, 0, 0, rect_.cols, rect_.rows);
    DrawCells(0, 0, rect_.cols, rect_.rows, out);
    full_ = false;
  } else {
    std::vector<int> c0, c1;
    DirtyColumns(frame, &c0, &c1);
    // Bands of neighbouring rows with changes, each drawn as one rectangle.
    for (int r = 0; r < rect_.rows;) {
      if (c1[r] <= c0[r]) {
        ++r;
        continue;
      }
      // The band takes the union of its rows' columns: [2, 5) in row 3 and [10, 12) in row 4
      // become [2, 12) over both, unchanged cells between them included.
      int band_c0 = c0[r], band_c1 = c1[r], r1 = r + 1;
      for (; r1 < rect_.rows && c1[r1] > c0[r1]; ++r1) {
        band_c0 = std::min(band_c0, c0[r1]);
        band_c1 = std::max(band_c1, c1[r1]);
      }
      // Only the first band resets the attributes, so an unchanged frame appends nothing at all.
      if (out->size() == start) *out += "\x1b[0m";
      Scale(frame, band_c0, r, band_c1, r1);
      DrawCells(band_c0, r, band_c1, r1, out);
      r = r1;
    }
  }
  // Must come after DirtyColumns, which compares against the frame before; the full path stores it
  // too, for the next call's comparison.
  previous_.assign(frame, frame + n);
  if (out->size() != start) *out += "\x1b[0m";
}

}  // namespace host::terminal
