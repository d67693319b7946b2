// The PCX loader: 8 bits per pixel, run-length encoded, the 256-colour palette block at the
// end of the file.
//
// Invariants:
// - One call opens, reads and closes its file; the 2048-byte buffer lives on the stack of
//   the call and holds in turn the header, each block of pixel data and the palette block.
// - Every file operation is followed by the I/O check and names its own call site below.
// - Each pixel costs one PutPixel; each decoded byte costs one step of the loop. Stretches
//   of bytes and pixels within a row are decoded ahead and made at once where no frame
//   event falls inside, which leaves everything as the one-by-one path would.
// - A run that passes the end of a row goes on at column 0 of the next row, and nothing is
//   drawn once the last row is complete, so a file draws at most width x height pixels.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/machine.h"
#include "screen/access_run.h"
#include "screen/virtual_screen.h"

namespace screen {
namespace {

using platform::CallSite;

// Where each file operation of the loader stands in the graphics unit (segment 0002h).
struct PcxSites {
  CallSite open{0x0002, 0x0C5E};
  CallSite header_read{0x0002, 0x0C7D};
  CallSite rejected_close{0x0002, 0x0CA9};
  CallSite block_read{0x0002, 0x0CE4};
  CallSite size{0x0002, 0x0DB2};
  CallSite seek{0x0002, 0x0DC9};
  CallSite palette_read{0x0002, 0x0DE6};
  CallSite close{0x0002, 0x0E5B};
};
constexpr PcxSites kSites;

constexpr uint32_t kBlockSize = 2048;
constexpr uint32_t kHeaderSize = 128;
constexpr uint8_t kManufacturer = 10;  // ZSoft
constexpr uint8_t kBitsPerPixel = 8;
constexpr uint8_t kRunMarker = 0xC0;  // both top bits set: the low six bits are a count
constexpr uint8_t kRunCountMask = 0x3F;
constexpr uint32_t kPaletteBlockSize = 769;  // marker and 256 triples
constexpr uint8_t kPaletteMarker = 12;

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// What one code draws, by its first byte: a marker its count (0 to 63), any other byte one
// pixel of its own colour.
constexpr std::array<uint8_t, 256> kPixelsOfCode = [] {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b >= kRunMarker ? b & kRunCountMask : 1);
  return t;
}();

constexpr uint32_t kChunk = 64;
constexpr uint64_t kEvenBits = 0x5555555555555555ull;

// Which of 64 bytes are run markers (0xC0 and above), which of these take the next byte as
// their colour (0xC1 and above: 0xC0 counts no pixels and takes none), and which are runs of
// one (0xC1: how an encoder writes a single pixel of a colour from 0xC0 up); bit i stands
// for byte i.
struct ChunkKinds {
  uint64_t markers = 0;
  uint64_t takers = 0;
  uint64_t singles = 0;
};

inline ChunkKinds Classify(const uint8_t* p) {
  ChunkKinds kinds;
#if defined(__SSE2__)
  const __m128i marker = _mm_set1_epi8(static_cast<char>(kRunMarker));
  const __m128i taker = _mm_set1_epi8(static_cast<char>(kRunMarker + 1));
  for (uint32_t k = 0; k < kChunk; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const auto bits = [&](__m128i set) {
      return uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(set))} << k;
    };
    kinds.markers |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, marker), v));
    kinds.takers |= bits(_mm_cmpeq_epi8(_mm_max_epu8(v, taker), v));
    kinds.singles |= bits(_mm_cmpeq_epi8(v, taker));
  }
#else
  for (uint32_t k = 0; k < kChunk; k += 8) {
    uint64_t v;
    std::memcpy(&v, p + k, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    // Bit 7 of each byte where it is set and the low seven bits are at least 0x40 (0x41).
    const uint64_t low = v & 0x7F7F7F7F7F7F7F7Full;
    const uint64_t markers = v & (low + 0x4040404040404040ull) & 0x8080808080808080ull;
    const uint64_t takers = v & (low + 0x3F3F3F3F3F3F3F3Full) & 0x8080808080808080ull;
    // Bit 7 of each byte that is 0xC1: where v XOR 0xC1 has no bit set.
    const uint64_t other = v ^ 0xC1C1C1C1C1C1C1C1ull;
    const uint64_t singles = ~(((other & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | other) &
                             0x8080808080808080ull;
    // The eight bit-7s gathered into one byte: their products land on distinct bits.
    constexpr uint64_t kGather = 0x0102040810204080ull;
    kinds.markers |= ((markers >> 7) * kGather) >> 56 << k;
    kinds.takers |= ((takers >> 7) * kGather) >> 56 << k;
    kinds.singles |= ((singles >> 7) * kGather) >> 56 << k;
  }
#endif
  return kinds;
}

// Bit i set where a code begins at byte i of a chunk with these colour takers, given that
// one begins at byte 0. A byte is a colour where the bytes before it end in an odd number
// of takers in a row, each taking the next; every other byte begins a code. Adding a row's
// lowest bit to the takers carries through the row, and the bits it changes span the row
// and the byte after it: the colours are every second of them, beginning with the second.
inline uint64_t CodeStarts(uint64_t takers) {
  constexpr uint64_t kEven = kEvenBits;
  const uint64_t row_starts = takers & ~(takers << 1);
  const uint64_t from_even = (takers + (row_starts & kEven)) ^ takers;
  const uint64_t from_odd = (takers + (row_starts & ~kEven)) ^ takers;
  return ~((from_even & ~kEven) | (from_odd & kEven));
}

// The colours of `count` runs of one in a row at p (0xC1 and a colour each) into out: every
// second byte. Reads and writes whole groups of 16 colours, past the end where it falls
// inside one.
inline void SinglesColours(const uint8_t* p, uint32_t count, uint8_t* out) {
#if defined(__SSE2__)
  for (uint32_t j = 0; j < count; j += 16) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * j + 16));
    const __m128i colours = _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), colours);
  }
#else
  for (uint32_t j = 0; j < count; ++j) out[j] = p[2 * j + 1];
#endif
}

// Flattened so that PutPixel and the clock's step inline into the decoding loop.
[[gnu::flatten]] void Load(VirtualScreen& s, std::string_view file_name, uint16_t x, uint16_t y,
          bool set_palette) {
  platform::Machine& pc = s.pc;
  // Reads take up to kBlockSize bytes; the decoder reads up to 128 at a time from any place
  // in the block at least 64 bytes before its end.
  std::array<uint8_t, kBlockSize + kChunk> buffer{};
  // Read-only: a picture is input, and one marked read-only must load as any other.
  const int file = pc.OpenFile(file_name, platform::OpenMode::kReadOnly, kSites.open);
  const uint32_t header_bytes = pc.ReadFile(file, buffer.data(), kHeaderSize, kSites.header_read);
  if (header_bytes < kHeaderSize || buffer[0] != kManufacturer || buffer[3] != kBitsPerPixel) {
    pc.CloseFile(file, kSites.rejected_close);
    return;
  }
  const uint16_t width = static_cast<uint16_t>(Word(&buffer[8]) - Word(&buffer[4]) + 1);
  const uint16_t height = static_cast<uint16_t>(Word(&buffer[10]) - Word(&buffer[6]) + 1);
  const uint16_t row_end = static_cast<uint16_t>(y + height);

  // A width of 0 stands for 65536 columns: the 16-bit column meets it only by wrapping.
  const uint32_t columns = width == 0 ? 0x10000u : width;
  const uint64_t step_ns = pc.StepNs();
  const uint64_t pixel_ns = pc.PutPixelNs();
  uint32_t column = 0;
  uint16_t row = y;
  uint8_t pending = 0;      // a run's count, waiting for its colour
  uint32_t run_left = 0;    // pixels of the current code still to draw
  uint8_t run_colour = 0;
  uint32_t delivered = 0;
  uint32_t position = 0;
  // The pixels of one segment, decoded ahead and stored at once; behind them room for a
  // whole run, which the decoder stores 8 pixels at a time.
  constexpr uint32_t kSpanSize = 4096;
  std::array<uint8_t, kSpanSize + 64> span;

  // One byte, as the loop takes it: its step, then what it means.
  const auto take_byte = [&](uint8_t b) {
    if (pending != 0) {
      run_left = pending;
      run_colour = b;
      pending = 0;
    } else if (b >= kRunMarker) {
      // The count waits for its colour, in the next block if this one ends here.
      pending = b & kRunCountMask;
    } else {
      run_left = 1;
      run_colour = b;
    }
  };
  const auto next_column = [&] {
    if (++column == columns) {
      column = 0;
      ++row;
      run_left = row == row_end ? 0 : run_left;
    }
  };
  // The code at `code`, whose bytes lie in the block: its pixels stored at span[*n] on
  // (the span has room for a whole run behind any pixel of the segment, so they may reach
  // past the segment's end) and counted in *n. Returns the bytes it takes.
  const auto store_code = [&](const uint8_t* code, uint32_t* n, uint8_t* colour) {
    const uint32_t b = code[0];
    const uint32_t takes_colour = (b + (0xFFu - kRunMarker)) >> 8;  // 0xC1 and above
    const uint32_t count = kPixelsOfCode[b];
    *colour = code[takes_colour];
    const uint64_t colours = *colour * 0x0101010101010101ull;
    std::memcpy(&span[*n], &colours, 8);
    if (count > 8) [[unlikely]] {
      for (uint32_t k = 8; k < count; k += 8) std::memcpy(&span[*n + k], &colours, 8);
    }
    *n += count;
    return 1 + takes_colour;
  };
  // Decodes up to `room` pixels into the span with no look at the clock: for a segment in
  // which every byte left in the block and every pixel fit before the next frame event.
  // A full segment ends before the next byte: after the picture's last row none is read.
  const auto decode_ahead = [&](uint32_t room) {
    uint32_t n = 0;
    if (run_left != 0) {
      n = std::min(run_left, room);
      std::memset(span.data(), run_colour, n);
      run_left -= n;
    }
    if (pending != 0 && n != room && position != delivered) {
      // A count that waited for this block's first byte.
      run_left = pending;
      run_colour = buffer[position++];
      pending = 0;
      const uint32_t m = std::min(run_left, room - n);
      std::memset(&span[n], run_colour, m);
      n += m;
      run_left -= m;
    }
    uint8_t colour = run_colour;
    // 64 bytes at a time, while a colour byte behind them is in the block: where their run
    // markers are is found for all at once; the colours between two markers are copied as
    // they stand, and each marker's run is made without a branch on its count.
    while (n < room && position + kChunk < delivered) {
      const uint8_t* chunk = &buffer[position];
      const ChunkKinds kinds = Classify(chunk);
      const uint64_t starts = CodeStarts(kinds.takers);
      uint64_t markers = starts & kinds.markers;
      const uint64_t singles = starts & kinds.singles;
      uint32_t at = 0;
      for (;;) {
        const uint32_t stop = static_cast<uint32_t>(std::countr_zero(markers));
        const uint32_t literals = std::min(stop - at, room - n);
        // The buffer and the span have room for 64 bytes behind any place in them.
        std::memcpy(&span[n], chunk + at, kChunk);
        n += literals;
        at += literals;
        if (n == room || markers == 0) break;
        // Runs of one at every second byte from here: a detailed picture with many colours
        // from 0xC0 up is mostly these.
        const uint32_t in_a_row = static_cast<uint32_t>(std::countr_zero(~(singles >> stop) & kEvenBits)) / 2;
        if (in_a_row > 1) {
          const uint32_t m = std::min(in_a_row, room - n);
          SinglesColours(chunk + stop, m, &span[n]);
          n += m;
          at = stop + 2 * m;
          markers = at >= kChunk ? 0 : markers & ~uint64_t{0} << at;
          if (n == room || at >= kChunk) break;
          continue;
        }
        markers &= markers - 1;
        at = stop + store_code(chunk + stop, &n, &colour);
        // A marker at the chunk's last byte takes its colour from the next chunk's first.
        if (n >= room || at >= kChunk) break;
      }
      position += at;
    }
    // The rest of the block, a code at a time.
    while (n < room && position + 1 < delivered) position += store_code(&buffer[position], &n, &colour);
    if (n > room) {
      // The last run goes on in the next segment.
      run_colour = colour;
      run_left = n - room;
      n = room;
    }
    if (n < room && position + 1 == delivered) {
      // The block's last byte; a count there takes its colour from the next block.
      const uint8_t b = buffer[position++];
      if (b < kRunMarker) {
        span[n++] = b;
      } else {
        pending = b & kRunCountMask;
      }
    }
    return n;
  };
  // The same, with the time of each byte and pixel counted against `budget`: it stops at
  // the access that would reach the next frame event.
  const auto decode_timed = [&](uint32_t room, uint64_t budget, uint64_t* spent) {
    uint32_t n = 0;
    while (n != room) {
      if (run_left != 0) {
        if (*spent + pixel_ns > budget) break;
        uint64_t m = std::min<uint64_t>(run_left, room - n);
        if (*spent + m * pixel_ns > budget) m = (budget - *spent) / std::max<uint64_t>(pixel_ns, 1);
        std::fill_n(&span[n], m, run_colour);
        n += static_cast<uint32_t>(m);
        *spent += m * pixel_ns;
        run_left -= static_cast<uint32_t>(m);
      } else {
        if (position == delivered || *spent + step_ns > budget) break;
        *spent += step_ns;
        take_byte(buffer[position++]);
      }
    }
    return n;
  };

  do {
    delivered = pc.ReadFile(file, buffer.data(), kBlockSize, kSites.block_read);
    position = 0;
    while ((run_left != 0 || position < delivered) && row < row_end) {
      // A segment: the bytes and pixels of one row that come before the next frame event,
      // decoded ahead, their time charged in one sum and their pixels stored in one copy.
      // Bytes and pixels differ in cost, so the run counts its time in nanoseconds.
      AccessRun segment(s, RunOf::kNanoseconds);
      const uint64_t budget = segment.Available();
      const uint16_t px = static_cast<uint16_t>(x + column);
      const uint32_t room = std::min({kSpanSize, columns - column, segment.RowRoom(px, row)});
      const uint32_t first = position;
      uint64_t spent = 0;
      uint32_t n = 0;
      if (budget != 0 && (delivered - position) * step_ns + room * pixel_ns <= budget) {
        n = decode_ahead(room);
        spent = (position - first) * step_ns + n * pixel_ns;
      } else {
        n = decode_timed(room, budget, &spent);
      }
      if (n != 0 || position != first) {
        segment.Take(static_cast<uint32_t>(spent));
        if (n != 0) {
          segment.StoreRow(px, row, span.data(), n);
          segment.LastWrite(static_cast<uint16_t>(px + n - 1u));
        }
        segment.Flush();
        if (n != 0) {
          column += n - 1;
          next_column();
        }
        continue;
      }
      // The access that reaches the event (or any, while runs are off), made on its own.
      if (run_left != 0) {
        s.PutPixel(px, row, run_colour);
        --run_left;
        next_column();
      } else {
        pc.Step();
        take_byte(buffer[position++]);
      }
    }
  } while (delivered != 0 && row != row_end);

  const uint32_t file_size = pc.FileSize(file, kSites.size);
  // Below 769 bytes the position wraps as a 32-bit DOS offset: the seek lands past the end
  // and the read that follows comes up short.
  pc.SeekFile(file, file_size - kPaletteBlockSize, kSites.seek);
  if (pc.ReadFile(file, buffer.data(), kPaletteBlockSize, kSites.palette_read) !=
      kPaletteBlockSize) {
    pc.RuntimeError(platform::kReadPastEnd, kSites.palette_read);
  }
  if (buffer[0] == kPaletteMarker) {
    // The file holds 8-bit intensities; the DAC takes 6.
    for (uint32_t i = 1; i < kPaletteBlockSize; ++i) buffer[i] >>= 2;
    if (set_palette) s.SetPalette(0, 256, &buffer[1]);
  }
  pc.CloseFile(file, kSites.close);
}

}  // namespace

void VirtualScreen::LoadPcx(std::string_view file_name, uint16_t x, uint16_t y) {
  Load(*this, file_name, x, y, true);
}

void VirtualScreen::LoadPcxNoPalette(std::string_view file_name, uint16_t x, uint16_t y) {
  Load(*this, file_name, x, y, false);
}

}  // namespace screen
