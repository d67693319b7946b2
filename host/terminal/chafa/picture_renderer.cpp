#include "host/terminal/picture_renderer.h"

#include "host/terminal/kitty_image.h"
#include "host/terminal/sixel_image.h"

#include <chafa.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host::terminal {
namespace {

constexpr int kCellPixels = 8;  // libchafa works on 8 x 8 pixels a cell
constexpr uint32_t kOpaque = 0xFF000000u;

ChafaCanvasMode CanvasMode(Colors colors) {
  switch (colors) {
    case Colors::kTruecolor: return CHAFA_CANVAS_MODE_TRUECOLOR;
    // Colours 0 to 15 differ from terminal to terminal; 16 to 255 are the same everywhere.
    case Colors::k256: return CHAFA_CANVAS_MODE_INDEXED_240;
    case Colors::k16: return CHAFA_CANVAS_MODE_INDEXED_16;
  }
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

// In 256 colours the nearest colour is taken in a perceptual space (DIN99d): by distances
// of RGB, a dark blue comes out grey as often as blue, the cube having no blue darker than
// 00005F, and a gradient of such blues splits into grey and blue bands.
void SetColorSpace(ChafaCanvasConfig* config, Colors colors) {
  if (colors == Colors::k256) chafa_canvas_config_set_color_space(config, CHAFA_COLOR_SPACE_DIN99D);
}

void AppendCursor(std::string* out, int row, int col) {
  *out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

// MurmurHash3's 64-bit finaliser: a bijection that mixes every bit into every other.
uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// Parameters of SGR sequences ("\x1b[...m"), in order; false when text holds anything else.
bool SgrParameters(std::string_view text, std::vector<int>* values) {
  while (!text.empty()) {
    if (!text.starts_with("\x1b[")) return false;
    const size_t end = text.find_first_not_of("0123456789;", 2);
    if (end == std::string_view::npos || text[end] != 'm') return false;
    for (size_t i = 2; i <= end;) {
      const size_t next = std::min(text.find(';', i), end);
      int v = 0;
      for (size_t j = i; j < next; ++j) v = v * 10 + (text[j] - '0');
      values->push_back(v);
      i = next + 1;
    }
    text.remove_prefix(end + 1);
  }
  return true;
}

size_t Utf8Length(unsigned char lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

// libchafa draws a cell of one colour as a blank in reverse video with that colour as the
// foreground: it is kept as a blank on that background colour, which looks the same. A
// cell whose attributes are colours only keeps them apart, so that a cell after it sets
// only the colour that differs, and a blank no foreground.
PictureRenderer::CellText PictureRenderer::MakeCellText(std::string attributes, std::string symbol) {
  CellText cell;
  std::vector<int> values;
  bool reverse = false, other = !SgrParameters(attributes, &values);
  std::string fg, bg;
  auto join = [&](std::string* to, size_t from, size_t count) {
    for (size_t j = from; j < from + count; ++j) *to += (j > from ? ";" : "") + std::to_string(values[j]);
  };
  for (size_t i = 0; i < values.size() && !other; ++i) {
    const int v = values[i];
    if (v == 38 || v == 48) {
      const int kind = i + 1 < values.size() ? values[i + 1] : 0;
      const size_t count = kind == 5 ? 3 : kind == 2 ? 5 : 0;
      if (count == 0 || i + count > values.size()) {
        other = true;
        break;
      }
      std::string& to = v == 38 ? fg : bg;
      to.clear();
      join(&to, i, count);
      i += count - 1;
    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
      fg = std::to_string(v);
    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
      bg = std::to_string(v);
    } else if (v == 7) {
      reverse = true;
    } else {
      other = true;
    }
  }
  if (reverse && !other && !fg.empty() && symbol == " ") {
    // The foreground's colour as the background's: 38 -> 48, 3x -> 4x, 9x -> 10x.
    bg = fg.starts_with("38;") ? "48" + fg.substr(2) : std::to_string(std::stoi(fg) + 10);
    fg.clear();
    reverse = false;
  }
  cell.symbol = std::move(symbol);
  cell.colours_only = !reverse && !other && !bg.empty() && (!fg.empty() || cell.symbol == " ");
  if (cell.colours_only) {
    cell.fg = std::move(fg);
    cell.bg = std::move(bg);
  } else {
    cell.attributes = std::move(attributes);
  }
  return cell;
}

namespace {

}  // namespace

CellRect FitPicture(int cols, int rows, PixelSize cell, Graphics graphics) {
  if (graphics == Graphics::kSixel) rows -= 1;
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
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
  if (mode_.graphics == Graphics::kKitty) kitty_ = std::make_unique<KittyImage>();
  if (mode_.graphics == Graphics::kSixel) {
    sixel_ = std::make_unique<SixelImage>(mode_.sixel_registers, mode_.sixel_max);
  }
  // One thread: the renderer runs beside the show, and more threads cost more CPU time.
  chafa_set_n_threads(1);
  symbols_ = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      symbols_, !mode_.unicode ? CHAFA_SYMBOL_TAG_ASCII
                : static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_BLOCK |
                                               (mode_.sextants ? CHAFA_SYMBOL_TAG_SEXTANT : 0)));
  term_info_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
}

PictureRenderer::~PictureRenderer() {
  for (ChafaCanvas* strip : strips_) {
    if (strip != nullptr) chafa_canvas_unref(strip);
  }
  chafa_term_info_unref(term_info_);
  chafa_symbol_map_unref(symbols_);
}

void PictureRenderer::Resize(int cols, int rows, PixelSize cell) {
  term_cols_ = cols;
  term_rows_ = rows;
  cell_ = cell;
  rect_ = FitPicture(cols, rows, cell, mode_.graphics);
  full_ = true;
  PlaceImage(pictures_);
}

PixelSize PictureRenderer::ImageSize() const {
  if (!kitty_ && !sixel_) return {};
  if (sixel_) return {sixel_->width(), sixel_->height()};
  const PixelSize size = cell_.width > 0 && cell_.height > 0 ? cell_ : kDefaultCell;
  return {rect_.cols * size.width, rect_.rows * size.height};
}

void PictureRenderer::PlaceImage(bool pictures) {
  pictures_ = pictures;
  const PixelSize size = cell_.width > 0 && cell_.height > 0 ? cell_ : kDefaultCell;
  if (kitty_) {
    if (pictures) {
      kitty_->Place(rect_.x, rect_.y, rect_.cols, rect_.rows, rect_.cols * size.width, rect_.rows * size.height);
    } else {
      kitty_->Place(rect_.x, rect_.y, rect_.cols, rect_.rows);
    }
  }
  if (sixel_) sixel_->Place(rect_.x, rect_.y, rect_.cols, rect_.rows, size.width, size.height, pictures);
}

template <typename DrawFn>
void PictureRenderer::DrawImage(DrawFn draw, std::string* out) {
  const size_t start = out->size();
  *out += "\x1b[0m";
  if (full_) *out += "\x1b[H\x1b[2J";
  const size_t drawn = out->size();
  draw();
  if (!full_ && out->size() == drawn) {
    out->resize(start);
    return;
  }
  full_ = false;
  *out += "\x1b[0m";
}

void PictureRenderer::RenderPicture(const uint32_t* picture, int first_row, int end_row, std::string* out) {
  if (rect_.cols <= 0 || (!kitty_ && !sixel_)) return;
  // The first picture after frames: the image anew at the picture's size, every row of it.
  if (!pictures_) {
    PlaceImage(true);
    first_row = 0;
    end_row = ImageSize().height;
  }
  DrawImage(
      [&] {
        if (kitty_) {
          kitty_->Draw(picture, out, first_row, end_row);
        } else {
          sixel_->Draw(picture, out, first_row, end_row);
        }
      },
      out);
}

ChafaCanvas* PictureRenderer::StripCanvas(int cells) {
  if (strips_[cells] != nullptr) return strips_[cells];
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cells, 1);
  chafa_canvas_config_set_canvas_mode(config, CanvasMode(mode_.colors));
  SetColorSpace(config, mode_.colors);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_symbol_map(config, symbols_);
  // The least work that still picks symbols by shape.
  chafa_canvas_config_set_work_factor(config, 0.1f);
  // Each cell printed whole after a reset, so that the text can be cut into cells; the
  // attributes are left out again where they repeat when the cells are written.
  chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_NONE);
  // libchafa's preprocessing (16 colours) stretches the colours of the whole canvas: here
  // that would make a cell's colours depend on the strangers it shares a strip with.
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  strips_[cells] = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  return strips_[cells];
}

// A box filter from 320 x 200 onto 8 x 8 pixels a cell: each target pixel is the mean of
// the source pixels it covers (at least one).
void PictureRenderer::Scale(const uint32_t* frame, int c0, int r0, int c1, int r1) {
  const int w = rect_.cols * kCellPixels;
  for (int y = r0 * kCellPixels; y < r1 * kCellPixels; ++y) {
    const int sy0 = src_y0_[y], sy1 = src_y1_[y];
    uint32_t* row = &scaled_[static_cast<size_t>(y) * w];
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

void PictureRenderer::DirtyColumns(const uint32_t* frame, std::vector<int>* c0, std::vector<int>* c1) {
  changed_rows_.clear();
  c0->assign(rect_.rows, rect_.cols);
  c1->assign(rect_.rows, 0);
  // The changed source pixels, row by row, widened to the cells that cover them.
  for (int sy = 0; sy < kFrameHeight; ++sy) {
    const uint32_t* a = frame + sy * kFrameWidth;
    const uint32_t* b = previous_.data() + sy * kFrameWidth;
    if (std::memcmp(a, b, kFrameWidth * sizeof(uint32_t)) == 0) continue;
    changed_rows_.push_back(sy);
    int first = 0, last = kFrameWidth - 1;
    while (a[first] == b[first]) ++first;
    while (a[last] == b[last]) --last;
    for (int r = cells_of_row_[sy].first; r <= cells_of_row_[sy].second; ++r) {
      (*c0)[r] = std::min((*c0)[r], cells_of_column_[first].first);
      (*c1)[r] = std::max((*c1)[r], cells_of_column_[last].second + 1);
    }
  }
}

PictureRenderer::CellKey PictureRenderer::KeyOf(int col, int row) const {
  const size_t w = static_cast<size_t>(rect_.cols) * kCellPixels;
  CellKey key{0x9e3779b97f4a7c15ull, 0x6a09e667f3bcc909ull};
  for (int y = 0; y < kCellPixels; ++y) {
    const uint32_t* p = &scaled_[(static_cast<size_t>(row) * kCellPixels + y) * w + col * kCellPixels];
    for (int x = 0; x < kCellPixels; x += 2) {
      const uint64_t pair = uint64_t{p[x]} << 32 | p[x + 1];
      key.a = Mix(key.a ^ pair);
      key.b = Mix((key.b + pair) * 0x9fb21c651e98df25ull);
    }
  }
  return key;
}

void PictureRenderer::Choose(const std::vector<int>& cells, const std::vector<CellText*>& texts) {
  const size_t w = static_cast<size_t>(rect_.cols) * kCellPixels;
  for (size_t start = 0; start < cells.size(); start += kStripCells) {
    const int n = static_cast<int>(std::min<size_t>(kStripCells, cells.size() - start));
    const int strip_w = n * kCellPixels;
    strip_pixels_.resize(static_cast<size_t>(strip_w) * kCellPixels);
    for (int k = 0; k < n; ++k) {
      const int col = cells[start + k] % rect_.cols, row = cells[start + k] / rect_.cols;
      for (int y = 0; y < kCellPixels; ++y) {
        const uint32_t* from = &scaled_[(static_cast<size_t>(row) * kCellPixels + y) * w + col * kCellPixels];
        std::copy(from, from + kCellPixels, &strip_pixels_[static_cast<size_t>(y) * strip_w + k * kCellPixels]);
      }
    }
    ChafaCanvas* canvas = StripCanvas(n);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_BGRA8_UNASSOCIATED,
                                 reinterpret_cast<const guint8*>(strip_pixels_.data()), strip_w, kCellPixels,
                                 strip_w * 4);
    GString* printed = chafa_canvas_print(canvas, term_info_);
    // Each cell: a reset, its attributes, its symbol (one character).
    const std::string_view text(printed->str, printed->len);
    std::string attributes;
    int k = 0;
    for (size_t i = 0; i < text.size() && k < n;) {
      if (text[i] == '\x1b') {
        const size_t end = text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
        if (end == std::string_view::npos) break;
        const std::string_view sequence = text.substr(i, end + 1 - i);
        if (sequence != "\x1b[0m") attributes.append(sequence);
        i = end + 1;
        continue;
      }
      if (text[i] == '\n' || text[i] == '\r') {
        ++i;
        continue;
      }
      const size_t length = std::min(Utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
      *texts[start + k] = MakeCellText(std::move(attributes), std::string(text.substr(i, length)));
      attributes.clear();
      i += length;
      ++k;
    }
    g_string_free(printed, TRUE);
    // A cell libchafa did not print (never seen) stays a blank after a reset.
    for (; k < n; ++k) texts[start + k]->symbol = " ";
  }
}

void PictureRenderer::Emit(const CellText* const* row_cells, int row, std::string* out) {
  for (int c = 0; c < rect_.cols;) {
    if (row_cells[c] == nullptr) {
      ++c;
      continue;
    }
    AppendCursor(out, rect_.y + row, rect_.x + c);
    for (; c < rect_.cols && row_cells[c] != nullptr; ++c) {
      const CellText* cell = row_cells[c];
      if (!cell->colours_only) {
        // As libchafa printed it, after a reset; what it leaves in force is not known.
        if (cell != written_.other) *out += "\x1b[0m" + cell->attributes;
        written_ = {.other = cell};
      } else {
        if (written_.other != nullptr) {
          *out += "\x1b[0m";
          written_ = {};
        }
        const bool fg = cell->symbol != " " && cell->fg != written_.fg;
        const bool bg = cell->bg != written_.bg;
        if (fg || bg) {
          *out += "\x1b[";
          if (fg) *out += cell->fg;
          if (fg && bg) *out += ';';
          if (bg) *out += cell->bg;
          *out += 'm';
        }
        if (fg) written_.fg = cell->fg;
        if (bg) written_.bg = cell->bg;
      }
      out->append(cell->symbol);
    }
  }
}

void PictureRenderer::Render(const uint32_t* frame, std::string* out) {
  if (rect_.cols <= 0) return;
  const size_t start = out->size();
  const size_t n = static_cast<size_t>(kFrameWidth) * kFrameHeight;
  if (kitty_ || sixel_) {
    if (pictures_) PlaceImage(false);
    DrawImage(
        [&] {
          if (kitty_) {
            kitty_->Draw(frame, out);
          } else {
            sixel_->Draw(frame, out);
          }
        },
        out);
    return;
  }

  // The cells that may have changed: all of them, or those of the bands of changed pixels.
  const bool full = full_;
  std::vector<int>& candidates = candidates_;
  candidates.clear();
  if (full_) {
    const int w = rect_.cols * kCellPixels, h = rect_.rows * kCellPixels;
    scaled_.assign(static_cast<size_t>(w) * h, 0);
    src_x0_.resize(w);
    src_x1_.resize(w);
    src_y0_.resize(h);
    src_y1_.resize(h);
    for (int x = 0; x < w; ++x) {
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
    shown_.assign(static_cast<size_t>(rect_.cols) * rect_.rows, CellKey{});
    candidates.resize(shown_.size());
    for (size_t i = 0; i < candidates.size(); ++i) candidates[i] = static_cast<int>(i);
    full_ = false;
  } else {
    std::vector<int> c0, c1;
    DirtyColumns(frame, &c0, &c1);
    // Bands of neighbouring rows with changes, each scaled as one rectangle.
    for (int r = 0; r < rect_.rows;) {
      if (c1[r] <= c0[r]) {
        ++r;
        continue;
      }
      int band_c0 = c0[r], band_c1 = c1[r], r1 = r + 1;
      for (; r1 < rect_.rows && c1[r1] > c0[r1]; ++r1) {
        band_c0 = std::min(band_c0, c0[r1]);
        band_c1 = std::max(band_c1, c1[r1]);
      }
      Scale(frame, band_c0, r, band_c1, r1);
      for (int row = r; row < r1; ++row) {
        for (int col = band_c0; col < band_c1; ++col) candidates.push_back(row * rect_.cols + col);
      }
      r = r1;
    }
  }
  if (kept_.size() > kKeptCells) kept_.clear();
  texts_.assign(shown_.size(), nullptr);
  unseen_.clear();
  unseen_texts_.clear();
  bool any = false;
  for (const int cell : candidates) {
    const CellKey key = KeyOf(cell % rect_.cols, cell / rect_.cols);
    if (!full && key == shown_[cell]) continue;
    shown_[cell] = key;
    auto [kept, inserted] = kept_.try_emplace(key);
    if (inserted) {
      unseen_.push_back(cell);
      unseen_texts_.push_back(&kept->second);
    } else {
      ++cells_reused_;
    }
    texts_[cell] = &kept->second;
    any = true;
  }
  Choose(unseen_, unseen_texts_);
  cells_chosen_ += unseen_.size();
  if (any) {
    if (out->size() == start) *out += "\x1b[0m";
    written_ = {};
    for (int r = 0; r < rect_.rows; ++r) Emit(&texts_[static_cast<size_t>(r) * rect_.cols], r, out);
  }
  if (full) {
    previous_.assign(frame, frame + n);
  } else {
    for (const int sy : changed_rows_) {
      std::copy(frame + sy * kFrameWidth, frame + (sy + 1) * kFrameWidth, previous_.begin() + sy * kFrameWidth);
    }
  }
  if (out->size() != start) *out += "\x1b[0m";
}

}  // namespace host::terminal
