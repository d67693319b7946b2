#include "host/render/look.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/render/pixel_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace host {

namespace {

// The arithmetic of every renderer, channel by channel (lane c of 0x00RRGGBB is bits 8c..):
//   mix(s)  = upper_weight * upper[s] + lower_weight * lower[s], 0 outside the line
//   excess  = mix(s -+ 1) - mix(s) where positive, else 0
//   value   = min(65535, mix(s) + min(65535, (excess_left * glow >> 16) + (excess_right * glow >> 16)))
//   out     = min(255, value * mask >> 16)
// mix fits 16 bits because the weights add up to at most 257; the products are unsigned.
inline uint32_t Channel(uint32_t pixel, int c) { return pixel >> (8 * c) & 0xFF; }

inline uint32_t Mix(const CrtRow& r, int s, int c) {
  if (s < 0 || s >= r.width) return 0;
  return r.upper_weight * Channel(r.upper[s], c) + r.lower_weight * Channel(r.lower[s], c);
}

inline uint32_t Value(uint32_t mix, uint32_t left, uint32_t right, uint32_t glow) {
  const uint32_t from_left = (left > mix ? left - mix : 0) * glow >> 16;
  const uint32_t from_right = (right > mix ? right - mix : 0) * glow >> 16;
  return std::min<uint32_t>(65535, mix + std::min<uint32_t>(65535, from_left + from_right));
}

inline uint32_t Out(uint32_t value, uint32_t mask) { return std::min<uint32_t>(255, value * mask >> 16); }

// One by one, from the lines straight to each output pixel: the reference.
void OneByOne(const CrtRow& r) {
  for (int x = 0; x < r.out_width; ++x) {
    const int s = r.columns[x];
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = Value(Mix(r, s, c), Mix(r, s - 1, c), Mix(r, s + 1, c), r.glow);
      pixel |= Out(v, r.mask[4 * x + c]) << (8 * c);
    }
    r.out[x] = pixel;
  }
}

#if defined(__x86_64__)
// The line's values at source resolution first (the mix into scratch with a zero pixel each
// side, then the glow), 2 pixels of 4 lanes a vector; then each output column takes its
// pixel's 4 lanes and the grille's factors, 4 columns a step. The lanes are the bytes of
// 0x00RRGGBB in memory order, so no channel is ever moved.
void Sse2(const CrtRow& r) {
  const int w = r.width;
  uint16_t* mix = r.scratch;                // 4 * (w + 2): pixel s at 4 * (s + 1)
  uint16_t* value = r.scratch + 4 * (w + 2);  // 4 * w
  std::memset(mix, 0, 8);
  std::memset(mix + 4 * (w + 1), 0, 8);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wu = _mm_set1_epi16(static_cast<short>(r.upper_weight));
  const __m128i wl = _mm_set1_epi16(static_cast<short>(r.lower_weight));
  int s = 0;
  for (; s + 2 <= w; s += 2) {
    const __m128i u = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.upper + s)), zero);
    const __m128i l = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r.lower + s)), zero);
    const __m128i m = _mm_add_epi16(_mm_mullo_epi16(u, wu), _mm_mullo_epi16(l, wl));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mix + 4 * (s + 1)), m);
  }
  for (; s < w; ++s) {
    for (int c = 0; c < 4; ++c) mix[4 * (s + 1) + c] = static_cast<uint16_t>(c < 3 ? Mix(r, s, c) : 0);
  }
  const __m128i glow = _mm_set1_epi16(static_cast<short>(r.glow));
  s = 0;
  for (; s + 2 <= w; s += 2) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + 4 * s));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + 4 * (s + 1)));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + 4 * (s + 2)));
    const __m128i from_left = _mm_mulhi_epu16(_mm_subs_epu16(left, m), glow);
    const __m128i from_right = _mm_mulhi_epu16(_mm_subs_epu16(right, m), glow);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(value + 4 * s), _mm_adds_epu16(m, _mm_adds_epu16(from_left, from_right)));
  }
  for (; s < w; ++s) {
    for (int c = 0; c < 4; ++c) {
      value[4 * s + c] = static_cast<uint16_t>(Value(mix[4 * (s + 1) + c], mix[4 * s + c], mix[4 * (s + 2) + c], r.glow));
    }
  }
  int x = 0;
  for (; x + 4 <= r.out_width; x += 4) {
    const auto at = [&](int k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(value + 4 * r.columns[x + k])); };
    const __m128i a = _mm_unpacklo_epi64(at(0), at(1)), b = _mm_unpacklo_epi64(at(2), at(3));
    const __m128i ma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.mask + 4 * x));
    const __m128i mb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.mask + 4 * x + 8));
    // At most 65535 * 1023 >> 16 a lane: the signed pack saturates it to 255.
    const __m128i four = _mm_packus_epi16(_mm_mulhi_epu16(a, ma), _mm_mulhi_epu16(b, mb));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.out + x), four);
  }
  for (; x < r.out_width; ++x) {
    const uint16_t* v = value + 4 * r.columns[x];
    uint32_t pixel = 0;
    for (int c = 0; c < 3; ++c) pixel |= Out(v[c], r.mask[4 * x + c]) << (8 * c);
    r.out[x] = pixel;
  }
}
#endif

CrtRowFn Pick() {
#if defined(__x86_64__)
  return Sse2;
#else
  return OneByOne;
#endif
}

const CrtRowFn kRender = Pick();

// The share of a Gaussian beam centred at `centre` (standard deviation sigma) that falls
// within [from, to), in the same unit.
double BeamShare(double centre, double sigma, double from, double to) {
  const double k = 1.0 / (sigma * std::sqrt(2.0));
  return 0.5 * (std::erf((to - centre) * k) - std::erf((from - centre) * k));
}

uint16_t Fixed(double value, double unit, int most) {
  return static_cast<uint16_t>(std::clamp(static_cast<int>(std::lround(value * unit)), 0, most));
}

}  // namespace

std::span<const CrtRowRenderer> CrtRowRenderers() {
  static const std::vector<CrtRowRenderer> renderers = [] {
    std::vector<CrtRowRenderer> all{{"one by one", OneByOne}};
#if defined(__x86_64__)
    all.push_back({"sse2", Sse2});
#endif
    return all;
  }();
  return renderers;
}

CrtLayout MakeCrtLayout(int src_width, int src_height, int out_width, int out_height, const CrtParameters& p) {
  CrtLayout layout;
  layout.src_width = src_width;
  layout.src_height = src_height;
  layout.out_width = out_width;
  layout.out_height = out_height;
  layout.glow = Fixed(p.glow, 65536.0, 65535);
  const double rows_per_line = static_cast<double>(out_height) / kCrtLines;
  const bool gaps = rows_per_line >= p.min_rows_per_line;
  const auto source_row = [&](int line) { return static_cast<uint16_t>(line * src_height / kCrtLines); };
  layout.rows.resize(out_height);
  for (int y = 0; y < out_height; ++y) {
    // The row covers [from, to) of the lines; line k is the beam centred at k + 0.5.
    const double from = y / rows_per_line, to = (y + 1) / rows_per_line, centre = (from + to) / 2;
    const int k = std::clamp(static_cast<int>(centre), 0, kCrtLines - 1);
    const int n = centre - k < 0.5 ? k - 1 : k + 1;
    const bool has_n = n >= 0 && n < kCrtLines;
    double wk, wn;
    if (gaps) {
      // The beam's light that falls on the row, spread over its height: a flat field of
      // the lines' sum is `brightness` on average.
      wk = p.brightness * BeamShare(k + 0.5, p.beam_sigma_lines, from, to) * rows_per_line;
      wn = has_n ? p.brightness * BeamShare(n + 0.5, p.beam_sigma_lines, from, to) * rows_per_line : 0;
    } else {
      // Too few rows for gaps: each row the lines it covers, by how much of it they cover.
      const double own = std::min(to, k + 1.0) - std::max(from, static_cast<double>(k));
      wk = own * rows_per_line;
      wn = has_n ? 1.0 - wk : 0;
      wk *= p.brightness;
      wn *= p.brightness;
    }
    const uint16_t a = Fixed(wk, 128.0, 257), b = has_n ? Fixed(wn, 128.0, 257 - a) : 0;
    // A neighbour whose light does not reach the row is none: the row depends on one line.
    const int other = b != 0 ? n : k;
    CrtLayout::RowTaps& t = layout.rows[y];
    t.upper = source_row(std::min(k, other));
    t.lower = source_row(std::max(k, other));
    t.upper_weight = other < k ? b : a;
    t.lower_weight = other < k ? a : b;
  }
  layout.columns.resize(out_width);
  for (int x = 0; x < out_width; ++x) {
    // The source pixel under the column's centre: edges stay as sharp as the output allows.
    const int64_t s = (2 * int64_t{x} + 1) * src_width / (2 * int64_t{out_width});
    layout.columns[x] = static_cast<uint16_t>(std::min<int64_t>(s, src_width - 1));
  }
  // The grille: columns lit by red, green and blue in turn, each dimming the other two; its
  // average over three columns is the plain picture's brightness.
  layout.mask.assign(4 * static_cast<size_t>(out_width), 0);
  const bool grille = out_width >= p.min_columns_per_dot * kCrtDots;
  const double gain = 3.0 / (1.0 + 2.0 * p.grille_dark);
  const uint16_t lit = grille ? Fixed(gain, 512.0, 1023) : 512;
  const uint16_t dark = grille ? Fixed(gain * p.grille_dark, 512.0, 1023) : 512;
  for (int x = 0; x < out_width; ++x) {
    const int phosphor = 2 - x % 3;  // red, green, blue: lanes 2, 1, 0
    for (int c = 0; c < 3; ++c) layout.mask[4 * x + c] = c == phosphor ? lit : dark;
  }
  return layout;
}

namespace {

void RenderRows(const CrtLayout& layout, const uint32_t* src, const uint8_t* line_changed, uint32_t* out,
                uint16_t* scratch, CrtRowFn render, int* first, int* last) {
  CrtRow row;
  row.width = layout.src_width;
  row.glow = layout.glow;
  row.columns = layout.columns.data();
  row.mask = layout.mask.data();
  row.out_width = layout.out_width;
  row.scratch = scratch;
  for (int y = 0; y < layout.out_height; ++y) {
    const CrtLayout::RowTaps& t = layout.rows[y];
    if (line_changed != nullptr && line_changed[t.upper] == 0 && line_changed[t.lower] == 0) continue;
    row.upper = src + static_cast<size_t>(t.upper) * layout.src_width;
    row.lower = src + static_cast<size_t>(t.lower) * layout.src_width;
    row.upper_weight = t.upper_weight;
    row.lower_weight = t.lower_weight;
    row.out = out + static_cast<size_t>(y) * layout.out_width;
    render(row);
    *first = std::min(*first, y);
    *last = y + 1;
  }
}

}  // namespace

void RenderCrt(const uint32_t* src, int src_width, int src_height, int out_width, int out_height, uint32_t* out,
               CrtRowFn render) {
  const CrtLayout layout = MakeCrtLayout(src_width, src_height, out_width, out_height);
  std::vector<uint16_t> scratch(8 * (static_cast<size_t>(src_width) + 2));
  int first = out_height, last = 0;
  RenderRows(layout, src, nullptr, out, scratch.data(), render != nullptr ? render : kRender, &first, &last);
}

CrtPicture::Rows CrtPicture::Render(const uint32_t* src, int src_width, int src_height, int out_width,
                                    int out_height) {
  const size_t size = static_cast<size_t>(src_width) * src_height;
  const bool new_layout = layout_.src_width != src_width || layout_.src_height != src_height ||
                          layout_.out_width != out_width || layout_.out_height != out_height;
  if (new_layout) {
    layout_ = MakeCrtLayout(src_width, src_height, out_width, out_height);
    pixels_.assign(static_cast<size_t>(out_width) * out_height, 0);
    scratch_.assign(8 * (static_cast<size_t>(src_width) + 2), 0);
  }
  const bool every_row = new_layout || source_.size() != size;
  line_changed_.assign(src_height, every_row ? 1 : 0);
  bool any = every_row;
  if (!every_row) {
    for (int r = 0; r < src_height; ++r) {
      const size_t at = static_cast<size_t>(r) * src_width;
      if (std::memcmp(src + at, &source_[at], src_width * sizeof(uint32_t)) != 0) line_changed_[r] = 1, any = true;
    }
  }
  if (!any) return {};
  source_.assign(src, src + size);
  Rows rows{out_height, 0};
  RenderRows(layout_, src, line_changed_.data(), pixels_.data(), scratch_.data(), kRender, &rows.first, &rows.last);
  return rows;
}

CrtPicture::Rows CrtPicture::RenderIndexed(const uint8_t* indices, const uint32_t* palette, int src_width,
                                           int src_height, int out_width, int out_height) {
  const size_t size = static_cast<size_t>(src_width) * src_height;
  converted_.resize(size);
  ConvertPixels(indices, palette, converted_.data(), size);
  return Render(converted_.data(), src_width, src_height, out_width, out_height);
}

}  // namespace host
