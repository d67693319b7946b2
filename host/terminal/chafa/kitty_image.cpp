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
  if (i < size) {
    const uint32_t v = uint32_t{data[i]} << 16 | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0);
    out->push_back(kBase64[v >> 18]);
    out->push_back(kBase64[(v >> 12) & 63]);
    out->push_back(i + 1 < size ? kBase64[(v >> 6) & 63] : '=');
    out->push_back('=');
  }
}

}  // namespace

void KittyImage::Place(int x, int y, int cols, int rows) {
  x_ = x;
  y_ = y;
  cols_ = cols;
  rows_ = rows;
  whole_ = true;
}

void KittyImage::Send(const uint32_t* frame, int x, int y, int w, int h, const std::string& keys, std::string* out) {
  rgb_.resize(static_cast<size_t>(w) * h * 3);
  uint8_t* p = rgb_.data();
  for (int row = y; row < y + h; ++row) {
    for (const uint32_t* q = frame + row * kWidth + x; q != frame + row * kWidth + x + w; ++q) {
      *p++ = static_cast<uint8_t>(*q >> 16);
      *p++ = static_cast<uint8_t>(*q >> 8);
      *p++ = static_cast<uint8_t>(*q);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(rgb_.size()));
  packed_.resize(packed_size);
  compress2(packed_.data(), &packed_size, rgb_.data(), static_cast<uLong>(rgb_.size()), kLevel);
  // Chunks of kChunk characters, each of them 3/4 as many bytes.
  constexpr size_t kChunkBytes = kChunk / 4 * 3;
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

void KittyImage::Draw(const uint32_t* frame, std::string* out) {
  const size_t n = static_cast<size_t>(kWidth) * kHeight;
  if (whole_) {
    // Deleted with its data, then sent again with its place: c and r cells from the cursor.
    *out += "\x1b_Ga=d,d=I,i=" + std::to_string(kImageId) + ",q=2\x1b\\";
    *out += "\x1b[" + std::to_string(y_ + 1) + ';' + std::to_string(x_ + 1) + 'H';
    const std::string keys = "a=T,i=" + std::to_string(kImageId) + ",f=24,o=z,s=" + std::to_string(kWidth) +
                             ",v=" + std::to_string(kHeight) + ",c=" + std::to_string(cols_) +
                             ",r=" + std::to_string(rows_) + ",C=1,z=-1,q=2";
    Send(frame, 0, 0, kWidth, kHeight, keys, out);
    previous_.assign(frame, frame + n);
    whole_ = false;
    return;
  }
  // Bands of neighbouring changed rows, each the rectangle of its changed columns.
  for (int y = 0; y < kHeight;) {
    const uint32_t* a = frame + y * kWidth;
    const uint32_t* b = previous_.data() + y * kWidth;
    if (std::memcmp(a, b, kWidth * sizeof(uint32_t)) == 0) {
      ++y;
      continue;
    }
    int x0 = kWidth, x1 = 0, y1 = y;
    for (; y1 < kHeight; ++y1) {
      const uint32_t* ra = frame + y1 * kWidth;
      const uint32_t* rb = previous_.data() + y1 * kWidth;
      int first = 0, last = kWidth - 1;
      while (first < kWidth && ra[first] == rb[first]) ++first;
      if (first == kWidth) break;
      while (ra[last] == rb[last]) --last;
      x0 = std::min(x0, first);
      x1 = std::max(x1, last + 1);
    }
    const std::string keys = "a=f,i=" + std::to_string(kImageId) + ",r=1,f=24,o=z,x=" + std::to_string(x0) +
                             ",y=" + std::to_string(y) + ",s=" + std::to_string(x1 - x0) +
                             ",v=" + std::to_string(y1 - y) + ",X=1,q=2";
    Send(frame, x0, y, x1 - x0, y1 - y, keys, out);
    for (int row = y; row < y1; ++row) {
      std::copy(frame + row * kWidth + x0, frame + row * kWidth + x1, previous_.begin() + row * kWidth + x0);
    }
    y = y1;
  }
}

}  // namespace host::terminal
