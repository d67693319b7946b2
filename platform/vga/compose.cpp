// Frame composition: the 320 x 200 window that the display shows, from the start address
// latched at the last retrace, the row pitch of the Offset register, the pel panning in
// force and the CRTC's addressing mode.
#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/vga/vga.h"

namespace platform::vga {
namespace {

#if defined(__x86_64__)
// Eight DAC lookups at a time with the AVX2 gather, where the processor has it.
[[gnu::target("avx2")]] void RowXrgbAvx2(const uint8_t* src, const uint32_t* xrgb, uint32_t* out) {
  for (int x = 0; x < kFrameWidth; x += 8) {
    const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
    const __m256i colour = _mm256_i32gather_epi32(reinterpret_cast<const int*>(xrgb), index, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), colour);
  }
}
// The first two generations of AMD's Zen split a gather into many slow steps: there, eight
// table loads of the host CPU are faster than one gather of eight.
const bool kGatherPays = __builtin_cpu_supports("avx2") && !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
#endif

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
#if defined(__x86_64__)
        if (kGatherPays) {
          RowXrgbAvx2(mem + first, a.dac.xrgb.data(), reinterpret_cast<uint32_t*>(out));
          out += kFrameWidth;
          continue;
        }
#endif
        RowXrgb(mem + first, a.dac.xrgb.data(), reinterpret_cast<uint32_t*>(out));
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

void Adapter::ComposeIndexed(uint8_t* out) const {
  Compose(*this, out, [](uint8_t v) { return v; });
}

void Adapter::ComposeXrgb(uint32_t* out) const {
  const uint32_t* xrgb = dac.xrgb.data();
  Compose(*this, out, [xrgb](uint8_t v) { return xrgb[v]; });
}

}  // namespace platform::vga
