/*
 * Keeps one image on a terminal in step with a frame by writing kitty graphics escape sequences to
 * a string. Place sets the geometry and must come before Draw; the first Draw after it sends the
 * whole picture, and later ones send just the rectangles that differ from previous_, the copy of
 * what was sent. Pixels go through Pack (RGB, then zlib) and Transmit (base64 in chunks), which
 * share the buffer packed_, so each Pack must be transmitted before the next.
 */
#include "host/terminal/kitty_image.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace host::terminal {
namespace {

// Fast compression: a frame's rows are few colours in runs, where the fastest level
// already takes most of what the slower ones would.
constexpr int kLevel = 1;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(const uint8_t* data, size_t size, std::string* out) {
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    const char quad[4] = {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], kBase64[v & 63]};
    out->append(quad, 4);
  }
  // One byte left gives two characters and "==", two give three and "=": the lone byte 0x4D
  // becomes "TQ==".
  if (i < size) {
    const uint32_t v = uint32_t{data[i]} << 16 | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0);
    out->push_back(kBase64[v >> 18]);
    out->push_back(kBase64[(v >> 12) & 63]);
    out->push_back(i + 1 < size ? kBase64[(v >> 6) & 63] : '=');
    out->push_back('=');
  }
}

}  // namespace

void KittyImage::Place(int x, int y, int cols, int rows, int width, int height) {
  x_ = x;
  y_ = y;
  cols_ = cols;
  rows_ = rows;
  width_ = width;
  height_ = height;
  // The old picture no longer fits the new place or size, so the next Draw ignores its row range
  // and sends everything.
  whole_ = true;
}

// Rows are width_ pixels apart in frame, and the top byte of each pixel is dropped. The result is
// the compressed length; packed_ itself stays at the larger worst-case size.
size_t KittyImage::Pack(const uint32_t* frame, int x, int y, int w, int h) {
  rgb_.resize(static_cast<size_t>(w) * h * 3);
  uint8_t* p = rgb_.data();
  for (int row = y; row < y + h; ++row) {
    const uint32_t* from = frame + static_cast<size_t>(row) * width_ + x;
    for (const uint32_t* q = from; q != from + w; ++q) {
      *p++ = static_cast<uint8_t>(*q >> 16);
      *p++ = static_cast<uint8_t>(*q >> 8);
      *p++ = static_cast<uint8_t>(*q);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rgb_.size()));
  packed_.resize(packed_size);
  compress2(packed_.data(), &packed_size, rgb_.data(), static_cast<uLong>(rgb_.size()), kLevel);
  return packed_size;
}

void KittyImage::Transmit(const std::string& keys, size_t packed_size, std::string* out) {
  // The keys go in the first chunk only, and m=1 tells the terminal that more follow. The test for
  // at == 0 lets even empty data send one closing chunk.
  for (size_t at = 0; at < packed_size || at == 0; at += kChunkBytes) {
    const size_t n = std::min<size_t>(kChunkBytes, packed_size - at);
    const bool last = at + n >= packed_size;
    *out += "\x1b_G";
    if (at == 0) *out += keys + ",";
    *out += last ? "m=0;" : "m=1;";
    AppendBase64(packed_.data() + at, n, out);
    *out += "\x1b\\";
    if (last) break;
  }
}

// Sends one rectangle as an edit of the image's first frame, with X=1 to replace pixels instead of
// blending. If it packs to more than a chunk it is split and each piece packed afresh; a single
// pixel is sent whatever its size, which ends the recursion.
void KittyImage::Edit(const uint32_t* frame, int x, int y, int w, int h, std::string* out) {
  const size_t packed_size = Pack(frame, x, y, w, h);
  if (packed_size <= kChunkBytes || (w == 1 && h == 1)) {
    const std::string keys = "a=f,i=" + std::to_string(kImageId) + ",r=1,f=24,o=z,x=" + std::to_string(x) +
                             ",y=" + std::to_string(y) + ",s=" + std::to_string(w) + ",v=" + std::to_string(h) +
                             ",X=1,q=2";
    Transmit(keys, packed_size, out);
    return;
  }
  // Pieces of rows (of columns, for a single row) that each fit a chunk, with room for
  // pieces that compress less well than the whole.
  const int pieces = static_cast<int>(packed_size * 4 / (kChunkBytes * 3)) + 1;
  const int n = std::min(pieces, h > 1 ? h : w);
  for (int i = 0; i < n; ++i) {
    if (h > 1) {
      // Multiplying before dividing leaves no gap or overlap: 10 rows in 3 pieces are 0-3, 3-6 and
      // 6-10, ends excluded.
      const int a = y + h * i / n, b = y + h * (i + 1) / n;
      Edit(frame, x, a, w, b - a, out);
    } else {
      const int a = x + w * i / n, b = x + w * (i + 1) / n;
      Edit(frame, a, y, b - a, 1, out);
    }
  }
}

void KittyImage::Draw(const uint32_t* frame, std::string* out, int first_row, int end_row) {
  const size_t n = static_cast<size_t>(width_) * height_;
  if (whole_) {
    // Deleted with its data, then sent again with its place: c and r cells from the cursor.
    *out += "\x1b_Ga=d,d=I,i=" + std::to_string(kImageId) + ",q=2\x1b\\";
    *out += "\x1b[" + std::to_string(y_ + 1) + ';' + std::to_string(x_ + 1) + 'H';
    const std::string keys = "a=T,i=" + std::to_string(kImageId) + ",f=24,o=z,s=" + std::to_string(width_) +
                             ",v=" + std::to_string(height_) + ",c=" + std::to_string(cols_) +
                             ",r=" + std::to_string(rows_) + ",C=1,z=" + std::to_string(kZ) + ",q=2";
    Transmit(keys, Pack(frame, 0, 0, width_, height_), out);
    previous_.assign(frame, frame + n);
    whole_ = false;
    return;
  }
  // Bands of neighbouring changed rows, each the rectangle of its changed columns.
  const int w = width_;
  // Changed rows outside the range stay different from previous_, so a later call that covers them
  // still sends them.
  end_row = std::min(end_row, height_);
  for (int y = std::max(first_row, 0); y < end_row;) {
    const uint32_t* a = frame + static_cast<size_t>(y) * w;
    const uint32_t* b = previous_.data() + static_cast<size_t>(y) * w;
    if (std::memcmp(a, b, w * sizeof(uint32_t)) == 0) {
      ++y;
      continue;
    }
    int x0 = w, x1 = 0, y1 = y;
    for (; y1 < end_row; ++y1) {
      const uint32_t* ra = frame + static_cast<size_t>(y1) * w;
      const uint32_t* rb = previous_.data() + static_cast<size_t>(y1) * w;
      int first = 0, last = w - 1;
      while (first < w && ra[first] == rb[first]) ++first;
      // An unchanged row ends the band; leaving here also keeps the scan from the right from
      // running past column 0.
      if (first == w) break;
      while (ra[last] == rb[last]) --last;
      // The rectangle grows to cover every row: changes in columns 10-12 and then 5-6 give x0 = 5
      // and x1 = 13.
      x0 = std::min(x0, first);
      x1 = std::max(x1, last + 1);
    }
    Edit(frame, x0, y, x1 - x0, y1 - y, out);
    // Copying the rectangle is enough, as these rows already match outside it.
    for (int row = y; row < y1; ++row) {
      const size_t at = static_cast<size_t>(row) * w;
      std::copy(frame + at + x0, frame + at + x1, previous_.begin() + at + x0);
    }
    y = y1;
  }
}

}  // namespace host::terminal
