// Frame composition: the 320 x 200 window that the display shows, from the start address
// latched at the last retrace, the row pitch of the Offset register, the pel panning in
// force and the CRTC's addressing mode.
#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/vga/compose_rows.h"
#include "platform/vga/vga.h"

namespace platform::vga {
namespace {

// Eight DAC lookups a step from one 8-byte load of indices; the frame never overlaps the
// memory or the table, which lets the compiler keep the indices in registers.
void RowXrgb(const uint8_t* __restrict src, const uint32_t* __restrict xrgb, uint32_t* __restrict out) {
  for (int x = 0; x < kFrameWidth; x += 8) {
    uint64_t eight;
    std::memcpy(&eight, src + x, 8);
    const auto lo = static_cast<uint32_t>(eight), hi = static_cast<uint32_t>(eight >> 32);
    out[x] = xrgb[lo & 0xFF];
    out[x + 1] = xrgb[lo >> 8 & 0xFF];
    out[x + 2] = xrgb[lo >> 16 & 0xFF];
    out[x + 3] = xrgb[lo >> 24];
    out[x + 4] = xrgb[hi & 0xFF];
    out[x + 5] = xrgb[hi >> 8 & 0xFF];
    out[x + 6] = xrgb[hi >> 16 & 0xFF];
    out[x + 7] = xrgb[hi >> 24];
  }
}

#if defined(__x86_64__)
// Eight DAC lookups at a time with the AVX2 gather, where the processor has a fast one.
[[gnu::target("avx2")]] void RowXrgbAvx2(const uint8_t* src, const uint32_t* xrgb, uint32_t* out) {
  for (int x = 0; x < kFrameWidth; x += 8) {
    const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
    const __m256i colour = _mm256_i32gather_epi32(reinterpret_cast<const int*>(xrgb), index, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), colour);
  }
}

// Four DAC lookups into one 16-byte vector, from the low four bytes of `indices`, which are
// shifted out. Each table load goes straight into its lane, and each index is a byte register
// (the low or high byte of a 16-bit step): the empty asm keeps the compiler from deriving
// every index afresh from the whole 8 bytes with a copy, a shift and an extension.
[[gnu::target("sse4.1"), gnu::always_inline]] inline __m128i FourXrgb(const uint32_t* xrgb, uint64_t& indices) {
  __m128i four = _mm_cvtsi32_si128(static_cast<int>(xrgb[indices & 0xFF]));
  four = _mm_insert_epi32(four, static_cast<int>(xrgb[indices >> 8 & 0xFF]), 1);
  indices >>= 16;
  asm("" : "+r"(indices));
  four = _mm_insert_epi32(four, static_cast<int>(xrgb[indices & 0xFF]), 2);
  four = _mm_insert_epi32(four, static_cast<int>(xrgb[indices >> 8 & 0xFF]), 3);
  indices >>= 16;
  asm("" : "+r"(indices));
  return four;
}

// Sixteen pixels a step in four 16-byte stores. A lookup is one table load per pixel, and
// the first Zen generations make two memory accesses a cycle, loads and stores together, so
// the 16 table loads, 2 index loads and 4 stores of 16 pixels are the bound; the byte
// extensions and shifts fit beside them on the integer units.
[[gnu::target("sse4.1")]] void RowXrgbSse41(const uint8_t* src, const uint32_t* xrgb, uint32_t* out) {
  for (int x = 0; x < kFrameWidth; x += 16) {
    uint64_t lo, hi;
    std::memcpy(&lo, src + x, 8);
    std::memcpy(&hi, src + x + 8, 8);
    const __m128i a = FourXrgb(xrgb, lo), b = FourXrgb(xrgb, lo);
    const __m128i c = FourXrgb(xrgb, hi), d = FourXrgb(xrgb, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 12), d);
  }
}
static_assert(kFrameWidth % 16 == 0);

bool GatherPays() {
  // The first two generations of AMD's Zen split a gather into many slow steps: there, the
  // table loads of the host CPU are faster than one gather of eight.
  return __builtin_cpu_supports("avx2") && !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
}
#endif

RowXrgbFn PickRowXrgb() {
#if defined(__x86_64__)
  if (GatherPays()) return RowXrgbAvx2;
  if (__builtin_cpu_supports("sse4.1")) return RowXrgbSse41;
#endif
  return RowXrgb;
}

const RowXrgbFn kRowXrgb = PickRowXrgb();

// Byte mode: the row's pixels are one run of interleaved bytes from (row address x 4 +
// panning), wrapping at the end of the 256 KB of memory.
template <typename Out, typename Map>
void ComposeByteMode(const Adapter& a, Out* out, Map map) {
  const uint8_t* mem = a.Memory().data();
  constexpr uint32_t kSize = 4 * Adapter::kPlaneSize;
  const uint32_t pitch = 2u * a.crtc.reg[kOffset];
  const uint32_t pan = (a.attr.Panning() & 7) / 2;  // 256-colour mode: two steps a pixel
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t row = (a.crtc.latched_start + y * pitch) & 0xFFFF;
    const uint32_t first = (row * 4 + pan) % kSize;
    if (first + kFrameWidth <= kSize) [[likely]] {
      if constexpr (sizeof(Out) == 1) {
        // Indices are the bytes themselves.
        std::memcpy(out, mem + first, kFrameWidth);
        out += kFrameWidth;
        continue;
      }
      if constexpr (sizeof(Out) == 4) {
        kRowXrgb(mem + first, a.dac.xrgb.data(), reinterpret_cast<uint32_t*>(out));
        out += kFrameWidth;
        continue;
      }
    } else {
      for (uint32_t x = 0; x < kFrameWidth; ++x) out[x] = map(mem[(first + x) % kSize]);
    }
    out += kFrameWidth;
  }
}

// Word and doubleword modes (text mode and mode 13h's chained layout): the CRTC address is
// shifted left by one or two before it reaches the planes.
template <typename Out, typename Map>
void ComposeShifted(const Adapter& a, Out* out, Map map, unsigned shift) {
  const uint32_t pitch = 2u * a.crtc.reg[kOffset];
  const uint32_t pan = (a.attr.Panning() & 7) / 2;
  for (int y = 0; y < kFrameHeight; ++y) {
    const uint32_t row = a.crtc.latched_start + y * pitch;
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint32_t p = x + pan;
      const uint16_t offset = static_cast<uint16_t>((row + p / 4) << shift);
      out[x] = map(a.PlaneByte(p & 3, offset));
    }
    out += kFrameWidth;
  }
}

template <typename Out, typename Map>
void Compose(const Adapter& a, Out* out, Map map) {
  if (a.Blank()) {
    std::fill(out, out + kFrameWidth * kFrameHeight, map(0));
    return;
  }
  if (a.crtc.reg[kUnderlineLocation] & kDoublewordMode) {
    ComposeShifted(a, out, map, 2);
  } else if (a.crtc.reg[kModeControl] & kByteMode) {
    ComposeByteMode(a, out, map);
  } else {
    ComposeShifted(a, out, map, 1);
  }
}

}  // namespace

std::span<const RowXrgbConverter> RowXrgbConverters() {
  static const std::vector<RowXrgbConverter> converters = [] {
    std::vector<RowXrgbConverter> all{{"portable", RowXrgb}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("sse4.1")) all.push_back({"sse4.1", RowXrgbSse41});
    if (__builtin_cpu_supports("avx2")) all.push_back({"avx2 gather", RowXrgbAvx2});
#endif
    return all;
  }();
  return converters;
}

void Adapter::ComposeIndexed(uint8_t* out) const {
  Compose(*this, out, [](uint8_t v) { return v; });
}

void Adapter::ComposeXrgb(uint32_t* out) const {
  const uint32_t* xrgb = dac.xrgb.data();
  Compose(*this, out, [xrgb](uint8_t v) { return xrgb[v]; });
}

}  // namespace platform::vga
