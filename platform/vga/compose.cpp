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
const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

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
#if defined(__x86_64__)
      if constexpr (sizeof(Out) == 4) {
        if (kHaveAvx2) {
          RowXrgbAvx2(mem + first, a.dac.xrgb.data(), reinterpret_cast<uint32_t*>(out));
          out += kFrameWidth;
          continue;
        }
      }
#endif
      // Eight indices at a time into a register, so that the stores cannot be taken to
      // change the bytes still to be read.
      const uint8_t* src = mem + first;
      for (int x = 0; x < kFrameWidth; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, src + x, 8);
        for (int i = 0; i < 8; ++i) out[x + i] = map(static_cast<uint8_t>(eight >> (8 * i)));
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
