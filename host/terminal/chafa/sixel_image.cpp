#include "host/terminal/sixel_image.h"

#include <algorithm>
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

}  // namespace

void SixelImage::Place(int x, int y, int cols, int rows, int cell_w, int cell_h) {
  x_ = x;
  y_ = y;
  cols_ = cols;
  rows_ = rows;
  cell_w_ = cell_w;
  cell_h_ = cell_h;
  width_ = cols * cell_w;
  height_ = rows * cell_h;
  src_x_.resize(width_);
  src_y_.resize(height_);
  for (int i = 0; i < width_; ++i) src_x_[i] = i * kWidth / width_;
  for (int i = 0; i < height_; ++i) src_y_[i] = i * kHeight / height_;
  first_cell_row_.assign(kHeight, rows);
  end_cell_row_.assign(kHeight, 0);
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
    out->push_back('#');
    AppendNumber(registers_, out);
    out->append(";2;");
    AppendNumber(Percent(rgb >> 16 & 0xFF), out);
    out->push_back(';');
    AppendNumber(Percent(rgb >> 8 & 0xFF), out);
    out->push_back(';');
    AppendNumber(Percent(rgb & 0xFF), out);
    return registers_++;
  }
}

void SixelImage::Image(const uint32_t* frame, int y0, int y1, std::string* out) {
  // The registers: the colours of the source rows shown, or the cube's when they are more.
  keys_.assign(kTableSize, kEmpty);
  values_.assign(kTableSize, 0);
  registers_ = 0;
  std::string header = "\x1bP0;1;0q\"1;1;";
  AppendNumber(width_, &header);
  header.push_back(';');
  AppendNumber(y1 - y0, &header);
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
  *out += "\x1b[";
  AppendNumber(y_ + y0 / cell_h_ + 1, out);
  out->push_back(';');
  AppendNumber(x_ + 1, out);
  out->push_back('H');
  *out += header;
  *out += definitions;

  band_.resize(static_cast<size_t>(width_) * 6);
  slot_of_.assign(kRegisters, -1);
  for (int top = y0; top < y1; top += 6) {
    const int n = std::min(6, y1 - top);
    // Each pixel's register, and the registers of the band in their first order.
    used_.clear();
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
    for (int k = 0; k < n; ++k) {
      const int16_t* from = &band_[static_cast<size_t>(k) * width_];
      for (int x = 0; x < width_; ++x) {
        if (slot_of_[from[x]] < 0) {
          slot_of_[from[x]] = static_cast<int16_t>(used_.size());
          used_.push_back(from[x]);
        }
      }
    }
    sixels_.assign(used_.size() * width_, 0);
    for (int k = 0; k < n; ++k) {
      const int16_t* from = &band_[static_cast<size_t>(k) * width_];
      for (int x = 0; x < width_; ++x) sixels_[static_cast<size_t>(slot_of_[from[x]]) * width_ + x] |= 1 << k;
    }
    // Each register's sixels over the band, from the left; a carriage return between them.
    for (size_t s = 0; s < used_.size(); ++s) {
      if (s > 0) out->push_back('$');
      out->push_back('#');
      AppendNumber(used_[s], out);
      const uint8_t* line = &sixels_[s * width_];
      int end = width_;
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
  *out += "\x1b\\";
}

void SixelImage::Draw(const uint32_t* frame, std::string* out) {
  if (width_ <= 0 || height_ <= 0) return;
  const size_t n = static_cast<size_t>(kWidth) * kHeight;
  if (whole_) {
    Image(frame, 0, height_, out);
    previous_.assign(frame, frame + n);
    whole_ = false;
    return;
  }
  // The cell rows that show a changed source row, in bands of neighbours.
  int first = rows_, end = 0;
  std::vector<uint8_t>& changed = changed_rows_;
  changed.assign(rows_, 0);
  for (int sy = 0; sy < kHeight; ++sy) {
    if (std::memcmp(frame + sy * kWidth, previous_.data() + sy * kWidth, kWidth * sizeof(uint32_t)) == 0) continue;
    for (int r = first_cell_row_[sy]; r < end_cell_row_[sy]; ++r) changed[r] = 1;
    first = std::min(first, first_cell_row_[sy]);
    end = std::max(end, end_cell_row_[sy]);
  }
  for (int r = first; r < end;) {
    if (!changed[r]) {
      ++r;
      continue;
    }
    int r1 = r + 1;
    while (r1 < end && changed[r1]) ++r1;
    Image(frame, r * cell_h_, r1 * cell_h_, out);
    r = r1;
  }
  previous_.assign(frame, frame + n);
}

}  // namespace host::terminal
