#include "host/terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace host::terminal {
namespace {

constexpr int kRegisters = 256;
constexpr size_t kTableSize = 1024;  // open addressing, at most a quarter full
constexpr uint32_t kEmpty = 0xFFFFFFFFu;

void AppendNumber(int value, std::string* out) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out->push_back(digits[--n]);
}

// A run of count sixels of one value: "!count" before it when that is shorter.
void AppendRun(char sixel, int count, std::string* out) {
  if (count > 3) {
    out->push_back('!');
    AppendNumber(count, out);
    out->push_back(sixel);
  } else {
    out->append(static_cast<size_t>(count), sixel);
  }
}

// A colour as sixel's percentages, rounded.
int Percent(uint32_t channel) { return static_cast<int>((channel * 100 + 127) / 255); }

// A cube of levels of red, green and blue for the colour registers there are, and its
// ordered dither: register (r, g, b) is r * (green * blue levels) + g * blue levels + b.
// Levels are added one at a time, to the channel with the fewest (green first, to which the
// eye is the most sensitive, then red), while the cube fits: 256 registers give 6 x 7 x 6,
// 64 give 4 x 4 x 4, 16 give 2 x 4 x 2.
constexpr uint32_t LevelValue(int level, int levels) { return static_cast<uint32_t>(level * 255 / (levels - 1)); }

// The 8 x 8 Bayer matrix: each threshold 0 to 63 once, neighbours as far apart as can be.
constexpr std::array<std::array<uint8_t, 8>, 8> kBayer = [] {
  std::array<std::array<uint8_t, 8>, 8> m{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      int v = 0;
      for (int bit = 2; bit >= 0; --bit) {
        const int xb = x >> (2 - bit) & 1, yb = y >> (2 - bit) & 1;
        v |= ((xb ^ yb) << 1 | yb) << (2 * bit);
      }
      m[y][x] = static_cast<uint8_t>(v);
    }
  }
  return m;
}();

}  // namespace

// For each channel, threshold and value, the register's part of the dithered level: the
// level below the value, or the one above when the value's place between the two passes the
// threshold ((t + 1/2) / 64 of the way). A level's own value never moves.
struct SixelImage::Palette {
  int levels[3] = {2, 2, 2};
  int stride[3] = {4, 2, 1};
  std::array<std::array<std::array<uint8_t, 256>, 64>, 3> part{};

  explicit Palette(int registers) {
    // Red, green, blue; green wins a tie, then red.
    for (bool grew = true; grew;) {
      grew = false;
      int order[3] = {1, 0, 2};
      std::stable_sort(order, order + 3, [&](int a, int b) { return levels[a] < levels[b]; });
      for (int ch : order) {
        int n = 1;
        for (int c = 0; c < 3; ++c) n *= c == ch ? levels[c] + 1 : levels[c];
        if (n <= registers) {
          ++levels[ch];
          grew = true;
          break;
        }
      }
    }
    stride[0] = levels[1] * levels[2];
    stride[1] = levels[2];
    for (int ch = 0; ch < 3; ++ch) {
      const int n = levels[ch];
      for (int t = 0; t < 64; ++t) {
        for (int c = 0; c < 256; ++c) {
          int j = 0;
          while (j + 1 < n && LevelValue(j + 1, n) <= static_cast<uint32_t>(c)) ++j;
          if (j + 1 < n) {
            const int below = static_cast<int>(LevelValue(j, n));
            const int span = static_cast<int>(LevelValue(j + 1, n)) - below;
            if ((c - below) * 128 > (2 * t + 1) * span) ++j;
          }
          part[ch][t][c] = static_cast<uint8_t>(j * stride[ch]);
        }
      }
    }
  }
  int Register(uint32_t rgb, int x, int y) const {
    const int t = kBayer[y & 7][x & 7];
    return part[0][t][rgb >> 16 & 0xFF] + part[1][t][rgb >> 8 & 0xFF] + part[2][t][rgb & 0xFF];
  }
  uint32_t Colour(int reg) const {
    return LevelValue(reg / stride[0], levels[0]) << 16 | LevelValue(reg / stride[1] % levels[1], levels[1]) << 8 |
           LevelValue(reg % levels[2], levels[2]);
  }
};

namespace {

const std::shared_ptr<const SixelImage::Palette>& FullPalette() {
  static const std::shared_ptr<const SixelImage::Palette> palette =
      std::make_shared<const SixelImage::Palette>(kRegisters);
  return palette;
}

void AppendDefinition(int reg, uint32_t rgb, std::string* out) {
  out->push_back('#');
  AppendNumber(reg, out);
  out->append(";2;");
  AppendNumber(Percent(rgb >> 16 & 0xFF), out);
  out->push_back(';');
  AppendNumber(Percent(rgb >> 8 & 0xFF), out);
  out->push_back(';');
  AppendNumber(Percent(rgb & 0xFF), out);
}

}  // namespace

int SixelImage::DitheredRegister(uint32_t rgb, int x, int y) { return FullPalette()->Register(rgb, x, y); }

uint32_t SixelImage::Dithered(uint32_t rgb, int x, int y) {
  return FullPalette()->Colour(DitheredRegister(rgb, x, y));
}

SixelImage::SixelImage(int registers, PixelSize largest) : largest_(largest) {
  max_registers_ = std::clamp(registers, 8, kRegisters);
  palette_ = max_registers_ == kRegisters ? FullPalette() : std::make_shared<const Palette>(max_registers_);
}

void SixelImage::Place(int x, int y, int cols, int rows, int cell_w, int cell_h, bool look_picture) {
  cell_w_ = cell_w;
  cell_h_ = cell_h;
  width_ = cols * cell_w;
  height_ = rows * cell_h;
  // Past the largest image the terminal draws: the largest 4:3 image within it, on the
  // picture's cells at the whole cell nearest to centring it.
  if (largest_.width > 0 && largest_.height > 0 && (width_ > largest_.width || height_ > largest_.height)) {
    const int spare_w = width_, spare_h = height_;
    width_ = std::min(largest_.width, largest_.height * 4 / 3);
    height_ = width_ * 3 / 4;
    x += (spare_w - width_ + cell_w) / (2 * cell_w);
    y += (spare_h - height_ + cell_h) / (2 * cell_h);
    cols = (width_ + cell_w - 1) / cell_w;
    rows = (height_ + cell_h - 1) / cell_h;
  }
  x_ = x;
  y_ = y;
  cols_ = cols;
  rows_ = rows;
  look_ = look_picture;
  src_w_ = look_ ? width_ : kWidth;
  src_h_ = look_ ? height_ : kHeight;
  src_x_.resize(width_);
  src_y_.resize(height_);
  for (int i = 0; i < width_; ++i) src_x_[i] = i * src_w_ / width_;
  for (int i = 0; i < height_; ++i) src_y_[i] = i * src_h_ / height_;
  first_cell_row_.assign(src_h_, rows);
  end_cell_row_.assign(src_h_, 0);
  for (int i = 0; i < height_; ++i) {
    const int sy = src_y_[i], row = i / cell_h;
    first_cell_row_[sy] = std::min(first_cell_row_[sy], row);
    end_cell_row_[sy] = std::max(end_cell_row_[sy], row + 1);
  }
  whole_ = true;
}

int SixelImage::Register(uint32_t rgb, std::string* out) {
  for (size_t i = (rgb * 0x9E3779B1u) >> 22;; i = (i + 1) & (kTableSize - 1)) {
    if (keys_[i] == rgb) return values_[i];
    if (keys_[i] != kEmpty) continue;
    if (registers_ == max_registers_) return -1;
    keys_[i] = rgb;
    values_[i] = static_cast<int16_t>(registers_);
    if (out != nullptr) AppendDefinition(registers_, rgb, out);
    return registers_++;
  }
}

void SixelImage::Start(int y0, int y1, int c0, int c1, std::string* out) const {
  *out += "\x1b[";
  AppendNumber(y_ + y0 / cell_h_ + 1, out);
  out->push_back(';');
  AppendNumber(x_ + c0 + 1, out);
  out->push_back('H');
  *out += "\x1b" "P0;1;0q\"1;1;";
  AppendNumber(std::min(c1 * cell_w_, width_) - c0 * cell_w_, out);
  out->push_back(';');
  AppendNumber(y1 - y0, out);
}

void SixelImage::Image(const uint32_t* frame, int y0, int y1, std::string* out) {
  // The registers: the colours of the source rows shown, or the dithered cube's when they
  // are more.
  keys_.assign(kTableSize, kEmpty);
  values_.assign(kTableSize, 0);
  registers_ = 0;
  std::string definitions;
  bool cube = false;
  for (int y = y0; y < y1 && !cube; ++y) {
    if (y > y0 && src_y_[y] == src_y_[y - 1]) continue;
    const uint32_t* row = frame + src_y_[y] * kWidth;
    for (int x = 0; x < kWidth; ++x) {
      if (Register(row[x] & 0xFFFFFF, &definitions) < 0) {
        cube = true;
        break;
      }
    }
  }
  if (cube) {
    keys_.assign(kTableSize, kEmpty);
    registers_ = 0;
    definitions.clear();
  }
  Start(y0, y1, 0, cols_, out);
  *out += definitions;

  band_.resize(static_cast<size_t>(width_) * 6);
  slot_of_.assign(kRegisters, -1);
  if (cube) defined_.assign(kRegisters, 0);
  for (int top = y0; top < y1; top += 6) {
    const int n = std::min(6, y1 - top);
    for (int k = 0; k < n; ++k) {
      int16_t* to = &band_[static_cast<size_t>(k) * width_];
      const uint32_t* row = frame + src_y_[top + k] * kWidth;
      if (cube) {
        for (int x = 0; x < width_; ++x) {
          const int reg = palette_->Register(row[src_x_[x]], x, top + k);
          to[x] = static_cast<int16_t>(reg);
          if (!defined_[reg]) {
            defined_[reg] = 1;
            AppendDefinition(reg, palette_->Colour(reg), out);
          }
        }
        continue;
      }
      if (k > 0 && src_y_[top + k] == src_y_[top + k - 1]) {
        std::memcpy(to, to - width_, width_ * sizeof(int16_t));
        continue;
      }
      uint32_t last = kEmpty;
      int16_t reg = 0;
      for (int x = 0; x < width_; ++x) {
        const uint32_t rgb = row[src_x_[x]] & 0xFFFFFF;
        if (rgb != last) {
          last = rgb;
          reg = static_cast<int16_t>(Register(rgb, out));
        }
        to[x] = reg;
      }
    }
    Band(n, width_, out);
  }
  *out += "\x1b\\";
}

void SixelImage::Band(int n, int width, std::string* out) {
  // The registers of the band in their first order.
  used_.clear();
  for (int k = 0; k < n; ++k) {
    const int16_t* from = &band_[static_cast<size_t>(k) * width];
    for (int x = 0; x < width; ++x) {
      if (slot_of_[from[x]] < 0) {
        slot_of_[from[x]] = static_cast<int16_t>(used_.size());
        used_.push_back(from[x]);
      }
    }
  }
  sixels_.assign(used_.size() * width, 0);
  for (int k = 0; k < n; ++k) {
    const int16_t* from = &band_[static_cast<size_t>(k) * width];
    for (int x = 0; x < width; ++x) sixels_[static_cast<size_t>(slot_of_[from[x]]) * width + x] |= 1 << k;
  }
  // Each register's sixels over the band, from the left; a carriage return between them.
  for (size_t s = 0; s < used_.size(); ++s) {
    if (s > 0) out->push_back('$');
    out->push_back('#');
    AppendNumber(used_[s], out);
    const uint8_t* line = &sixels_[s * width];
    int end = width;
    while (end > 0 && line[end - 1] == 0) --end;
    for (int x = 0; x < end;) {
      int run = x + 1;
      while (run < end && line[run] == line[x]) ++run;
      AppendRun(static_cast<char>('?' + line[x]), run - x, out);
      x = run;
    }
    slot_of_[used_[s]] = -1;
  }
  out->push_back('-');
}

bool SixelImage::Gather(const uint32_t* frame, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = frame + static_cast<size_t>(y) * width_;
    uint32_t last = kEmpty;
    for (int x = 0; x < width_; ++x) {
      const uint32_t rgb = row[x] & 0xFFFFFF;
      if (rgb == last) continue;
      last = rgb;
      const int reg = Register(rgb, nullptr);
      if (reg < 0) return false;
      colour_of_[reg] = rgb;
    }
  }
  return true;
}

void SixelImage::ClearRegisters() {
  keys_.assign(kTableSize, kEmpty);
  values_.assign(kTableSize, 0);
  colour_of_.assign(kRegisters, 0);
  registers_ = 0;
}

void SixelImage::LookWhole(const uint32_t* frame, std::string* out) {
  ClearRegisters();
  exact_ = Gather(frame, 0, height_);
  LookImage(frame, 0, height_, 0, cols_, out);
}

void SixelImage::LookImage(const uint32_t* frame, int y0, int y1, int c0, int c1, std::string* out) {
  Start(y0, y1, c0, c1, out);
  const int x0 = c0 * cell_w_, w = std::min(c1 * cell_w_, width_) - x0;
  defined_.assign(kRegisters, 0);
  band_.resize(static_cast<size_t>(w) * 6);
  slot_of_.assign(kRegisters, -1);
  for (int top = y0; top < y1; top += 6) {
    const int n = std::min(6, y1 - top);
    for (int k = 0; k < n; ++k) {
      int16_t* to = &band_[static_cast<size_t>(k) * w];
      const int y = top + k;
      const uint32_t* row = frame + static_cast<size_t>(y) * width_ + x0;
      if (exact_) {
        uint32_t last = kEmpty;
        int16_t reg = 0;
        for (int x = 0; x < w; ++x) {
          const uint32_t rgb = row[x] & 0xFFFFFF;
          if (rgb != last) {
            last = rgb;
            reg = static_cast<int16_t>(Register(rgb, nullptr));
          }
          to[x] = reg;
        }
      } else {
        for (int x = 0; x < w; ++x) to[x] = static_cast<int16_t>(palette_->Register(row[x], x0 + x, y));
      }
    }
    // The registers this band uses first, defined before it.
    for (int k = 0; k < n; ++k) {
      const int16_t* from = &band_[static_cast<size_t>(k) * w];
      for (int x = 0; x < w; ++x) {
        if (defined_[from[x]]) continue;
        defined_[from[x]] = 1;
        AppendDefinition(from[x], exact_ ? colour_of_[from[x]] : palette_->Colour(from[x]), out);
      }
    }
    Band(n, w, out);
  }
  *out += "\x1b\\";
}

void SixelImage::Draw(const uint32_t* frame, std::string* out, int first_row, int end_row) {
  if (width_ <= 0 || height_ <= 0) return;
  const size_t n = static_cast<size_t>(src_w_) * src_h_;
  if (whole_) {
    if (look_) {
      LookWhole(frame, out);
    } else {
      Image(frame, 0, height_, out);
    }
    previous_.assign(frame, frame + n);
    whole_ = false;
    return;
  }
  // The cell rows that show a changed source row, in bands of neighbours.
  int first = rows_, end = 0;
  std::vector<uint8_t>& changed = changed_rows_;
  changed.assign(rows_, 0);
  // In the look, each cell row's changed cell columns too: [col0_, col1_).
  if (look_) {
    col0_.assign(rows_, cols_);
    col1_.assign(rows_, 0);
  }
  end_row = std::min(end_row, src_h_);
  for (int sy = std::max(first_row, 0); sy < end_row; ++sy) {
    const uint32_t* a = frame + static_cast<size_t>(sy) * src_w_;
    const uint32_t* b = previous_.data() + static_cast<size_t>(sy) * src_w_;
    if (std::memcmp(a, b, src_w_ * sizeof(uint32_t)) == 0) continue;
    for (int r = first_cell_row_[sy]; r < end_cell_row_[sy]; ++r) changed[r] = 1;
    first = std::min(first, first_cell_row_[sy]);
    end = std::max(end, end_cell_row_[sy]);
    if (look_) {
      int x0 = 0, x1 = src_w_ - 1;
      while (a[x0] == b[x0]) ++x0;
      while (a[x1] == b[x1]) --x1;
      const int r = sy / cell_h_;
      col0_[r] = std::min(col0_[r], x0 / cell_w_);
      col1_[r] = std::max(col1_[r], x1 / cell_w_ + 1);
    }
  }
  if (first >= end) return;
  if (look_) {
    // The picture stays in its colouring while it fits: exact while the colours of what
    // changed join the registers, dithered while the whole picture has more colours than
    // them. Else it is drawn whole in the other.
    bool again = false;
    if (exact_) {
      for (int r = first; r < end && !again; ++r) {
        if (changed[r]) again = !Gather(frame, r * cell_h_, std::min((r + 1) * cell_h_, height_));
      }
    } else {
      ClearRegisters();
      again = Gather(frame, 0, height_);
    }
    if (again) {
      if (exact_) {
        LookWhole(frame, out);
      } else {
        exact_ = true;
        LookImage(frame, 0, height_, 0, cols_, out);
      }
      previous_.assign(frame, frame + n);
      return;
    }
  }
  for (int r = first; r < end;) {
    if (!changed[r]) {
      ++r;
      continue;
    }
    int r1 = r + 1;
    while (r1 < end && changed[r1]) ++r1;
    if (look_) {
      // As wide as the band's changed cells: the dither is the same at any place.
      int c0 = cols_, c1 = 0;
      for (int k = r; k < r1; ++k) {
        c0 = std::min(c0, col0_[k]);
        c1 = std::max(c1, col1_[k]);
      }
      LookImage(frame, r * cell_h_, std::min(r1 * cell_h_, height_), c0, c1, out);
    } else {
      Image(frame, r * cell_h_, std::min(r1 * cell_h_, height_), out);
    }
    r = r1;
  }
  for (int sy = std::max(first_row, 0); sy < end_row; ++sy) {
    const size_t at = static_cast<size_t>(sy) * src_w_;
    std::copy(frame + at, frame + at + src_w_, previous_.begin() + at);
  }
}

}  // namespace host::terminal
