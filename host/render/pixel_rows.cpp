#include "host/render/pixel_rows.h"

#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace host {
namespace {

// The pixels past the last whole step, one by one.
inline void Tail(const uint8_t* src, const uint32_t* table, uint32_t* out, size_t from, size_t count) {
  for (size_t x = from; x < count; ++x) out[x] = table[src[x]];
}

// One by one: the reference the others are compared with.
void OneByOne(const uint8_t* src, const uint32_t* table, uint32_t* out, size_t count) { Tail(src, table, out, 0, count); }

// Eight lookups a step from one 8-byte load of indices; the pixels never overlap the
// indices or the table, which lets the compiler keep the indices in registers.
void Portable(const uint8_t* __restrict src, const uint32_t* __restrict table, uint32_t* __restrict out,
              size_t count) {
  size_t x = 0;
  for (; x + 8 <= count; x += 8) {
    uint64_t eight;
    std::memcpy(&eight, src + x, 8);
    const auto lo = static_cast<uint32_t>(eight), hi = static_cast<uint32_t>(eight >> 32);
    out[x] = table[lo & 0xFF];
    out[x + 1] = table[lo >> 8 & 0xFF];
    out[x + 2] = table[lo >> 16 & 0xFF];
    out[x + 3] = table[lo >> 24];
    out[x + 4] = table[hi & 0xFF];
    out[x + 5] = table[hi >> 8 & 0xFF];
    out[x + 6] = table[hi >> 16 & 0xFF];
    out[x + 7] = table[hi >> 24];
  }
  Tail(src, table, out, x, count);
}

#if defined(__x86_64__)
// Eight lookups at a time with the AVX2 gather, where the processor has a fast one.
[[gnu::target("avx2")]] void Avx2(const uint8_t* src, const uint32_t* table, uint32_t* out, size_t count) {
  size_t x = 0;
  for (; x + 8 <= count; x += 8) {
    const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x)));
    const __m256i colour = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), colour);
  }
  Tail(src, table, out, x, count);
}

// Four lookups into one 16-byte vector, from the low four bytes of `indices`, which are
// shifted out. Each table load goes straight into its lane, and each index is a byte register
// (the low or high byte of a 16-bit step): the empty asm keeps the compiler from deriving
// every index afresh from the whole 8 bytes with a copy, a shift and an extension.
[[gnu::target("sse4.1"), gnu::always_inline]] inline __m128i Four(const uint32_t* table, uint64_t& indices) {
  __m128i four = _mm_cvtsi32_si128(static_cast<int>(table[indices & 0xFF]));
  four = _mm_insert_epi32(four, static_cast<int>(table[indices >> 8 & 0xFF]), 1);
  indices >>= 16;
  asm("" : "+r"(indices));
  four = _mm_insert_epi32(four, static_cast<int>(table[indices & 0xFF]), 2);
  four = _mm_insert_epi32(four, static_cast<int>(table[indices >> 8 & 0xFF]), 3);
  indices >>= 16;
  asm("" : "+r"(indices));
  return four;
}

// Sixteen pixels a step in four 16-byte stores. A lookup is one table load per pixel, and
// the first Zen generations make two memory accesses a cycle, loads and stores together, so
// the 16 table loads, 2 index loads and 4 stores of 16 pixels are the bound; the byte
// extensions and shifts fit beside them on the integer units.
[[gnu::target("sse4.1")]] void Sse41(const uint8_t* src, const uint32_t* table, uint32_t* out, size_t count) {
  size_t x = 0;
  for (; x + 16 <= count; x += 16) {
    uint64_t lo, hi;
    std::memcpy(&lo, src + x, 8);
    std::memcpy(&hi, src + x + 8, 8);
    const __m128i a = Four(table, lo), b = Four(table, lo);
    const __m128i c = Four(table, hi), d = Four(table, hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 4), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 12), d);
  }
  Tail(src, table, out, x, count);
}

bool GatherPays() {
  // The first two generations of AMD's Zen split a gather into many slow steps: there, the
  // table loads of the host CPU are faster than one gather of eight.
  return __builtin_cpu_supports("avx2") && !__builtin_cpu_is("znver1") && !__builtin_cpu_is("znver2");
}
#endif

PixelRowFn Pick() {
#if defined(__x86_64__)
  if (GatherPays()) return Avx2;
  if (__builtin_cpu_supports("sse4.1")) return Sse41;
#endif
  return Portable;
}

const PixelRowFn kConvert = Pick();

}  // namespace

std::span<const PixelRowConverter> PixelRowConverters() {
  static const std::vector<PixelRowConverter> converters = [] {
    std::vector<PixelRowConverter> all{{"one by one", OneByOne}, {"portable", Portable}};
#if defined(__x86_64__)
    if (__builtin_cpu_supports("sse4.1")) all.push_back({"sse4.1", Sse41});
    if (__builtin_cpu_supports("avx2")) all.push_back({"avx2 gather", Avx2});
#endif
    return all;
  }();
  return converters;
}

void ConvertPixels(const uint8_t* indices, const uint32_t* table, uint32_t* out, size_t count) {
  kConvert(indices, table, out, count);
}

}  // namespace host
