#include "host/terminal/sixel_image.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// The nearest of a 6 x 7 x 6 cube, for a frame of more colours than registers.
uint32_t Cube(uint32_t rgb) {
  auto level = [](uint32_t c, uint32_t levels) { return (c * (levels - 1) + 127) / 255 * 255 / (levels - 1); };
  return level(rgb >> 16 & 0xFF, 6) << 16 | level(rgb >> 8 & 0xFF, 7) << 8 | level(rgb & 0xFF, 6);
}

// The cube's levels of red, green and blue (green, to which the eye is the most sensitive,
// has one more), and the register of its colour (r, g, b): r * 42 + g * 6 + b.
constexpr int kLevels[3] = {6, 7, 6};
constexpr int kStride[3] = {42, 6, 1};
static_assert(6 * 7 * 6 <= kRegisters, "the cube's colours each a register of their own");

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

// For each channel, threshold and value, the register's part of the dithered level: the
// level below the value, or the one above when the value's place between the two passes the
// threshold ((t + 1/2) / 64 of the way). A level's own value never moves.
struct DitherTable {
  std::array<std::array<std::array<uint8_t, 256>, 64>, 3> part{};
  DitherTable() {
    for (int ch = 0; ch < 3; ++ch) {
      const int levels = kLevels[ch];
      for (int t = 0; t < 64; ++t) {
        for (int c = 0; c < 256; ++c) {
          int j = 0;
          while (j + 1 < levels && LevelValue(j + 1, levels) <= static_cast<uint32_t>(c)) ++j;
          if (j + 1 < levels) {
            const int below = static_cast<int>(LevelValue(j, levels));
            const int span = static_cast<int>(LevelValue(j + 1, levels)) - below;
            if ((c - below) * 128 > (2 * t + 1) * span) ++j;
          }
          part[ch][t][c] = static_cast<uint8_t>(j * kStride[ch]);
        }
      }
    }
  }
};
const DitherTable& Dither() {
  static const DitherTable table;
  return table;
}

uint32_t CubeColour(int reg) {
  return LevelValue(reg / 42, 6) << 16 | LevelValue(reg / 6 % 7, 7) << 8 | LevelValue(reg % 6, 6);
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

int SixelImage::DitheredRegister(uint32_t rgb, int x, int y) {
  const DitherTable& d = Dither();
  const int t = kBayer[y & 7][x & 7];
  return d.part[0][t][rgb >> 16 & 0xFF] + d.part[1][t][rgb >> 8 & 0xFF] + d.part[2][t][rgb & 0xFF];
}

uint32_t SixelImage::Dithered(uint32_t rgb, int x, int y) { return CubeColour(DitheredRegister(rgb, x, y)); }

void SixelImage::Place(int x, int y, int cols, int rows, int cell_w, int cell_h, bool look_picture) {
  x_ = x;
  y_ = y;
  cols_ = cols;
  rows_ = rows;
  cell_w_ = cell_w;
  cell_h_ = cell_h;
  width_ = cols * cell_w;
  height_ = rows * cell_h;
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
    if (registers_ == kRegisters) return -1;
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
  AppendNumber((c1 - c0) * cell_w_, out);
  out->push_back(';');
  AppendNumber(y1 - y0, out);
}

void SixelImage::Image(const uint32_t* frame, int y0, int y1, std::string* out) {
  // The registers: the colours of the source rows shown, or the cube's when they are more.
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
  for (int top = y0; top < y1; top += 6) {
    const int n = std::min(6, y1 - top);
    for (int k = 0; k < n; ++k) {
      int16_t* to = &band_[static_cast<size_t>(k) * width_];
      if (k > 0 && src_y_[top + k] == src_y_[top + k - 1]) {
        std::memcpy(to, to - width_, width_ * sizeof(int16_t));
        continue;
      }
      const uint32_t* row = frame + src_y_[top + k] * kWidth;
      uint32_t last = kEmpty;
      int16_t reg = 0;
      for (int x = 0; x < width_; ++x) {
        const uint32_t rgb = row[src_x_[x]] & 0xFFFFFF;
        if (rgb != last) {
          last = rgb;
          reg = static_cast<int16_t>(Register(cube ? Cube(rgb) : rgb, out));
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
  const int x0 = c0 * cell_w_, w = (c1 - c0) * cell_w_;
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
        for (int x = 0; x < w; ++x) to[x] = static_cast<int16_t>(DitheredRegister(row[x], x0 + x, y));
      }
    }
    // The registers this band uses first, defined before it.
    for (int k = 0; k < n; ++k) {
      const int16_t* from = &band_[static_cast<size_t>(k) * w];
      for (int x = 0; x < w; ++x) {
        if (defined_[from[x]]) continue;
        defined_[from[x]] = 1;
        AppendDefinition(from[x], exact_ ? colour_of_[from[x]] : CubeColour(from[x]), out);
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
        if (changed[r]) again = !Gather(frame, r * cell_h_, (r + 1) * cell_h_);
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
      LookImage(frame, r * cell_h_, r1 * cell_h_, c0, c1, out);
    } else {
      Image(frame, r * cell_h_, r1 * cell_h_, out);
    }
    r = r1;
  }
  for (int sy = std::max(first_row, 0); sy < end_row; ++sy) {
    const size_t at = static_cast<size_t>(sy) * src_w_;
    std::copy(frame + at, frame + at + src_w_, previous_.begin() + at);
  }
}

}  // namespace host::terminal
