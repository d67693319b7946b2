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
#include <cstdint>

#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace screen {
namespace {

using platform::CallSite;
using platform::pc;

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

// Flattened so that PutPixel and the clock's step inline into the decoding loop.
[[gnu::flatten]] void Load(VirtualScreen& s, std::string_view file_name, uint16_t x, uint16_t y,
          bool set_palette) {
  std::array<uint8_t, kBlockSize> buffer;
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
  const uint32_t pitch = s.VirtualWidth / 4u;
  const uint64_t step_ns = pc.StepNs();
  const uint64_t pixel_ns = pc.PutPixelNs();
  uint32_t column = 0;
  uint16_t row = y;
  uint8_t pending = 0;      // a run's count, waiting for its colour
  uint32_t run_left = 0;    // pixels of the current code still to draw
  uint8_t run_colour = 0;
  uint32_t delivered = 0;
  uint32_t position = 0;
  // The pixels of one segment, decoded ahead and stored at once.
  std::array<uint8_t, 4096> span;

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

  do {
    delivered = pc.ReadFile(file, buffer.data(), kBlockSize, kSites.block_read);
    position = 0;
    while ((run_left != 0 || position < delivered) && row < row_end) {
      // A segment: the bytes and pixels of one row that come before the next frame event,
      // decoded ahead, their time charged in one sum and their pixels stored in one copy.
      const uint64_t budget = pc.vga.PlainWrites() ? pc.TimeBeforeEvent() : 0;
      const uint16_t px = static_cast<uint16_t>(x + column);
      const uint32_t full = uint32_t{row} * pitch + px / 4u;
      const uint32_t offset = full & 0xFFFF;
      const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(
          {span.size(), columns - column, 0x10000u - px, 4 * (0x10000ull - offset) - (px & 3u)}));
      uint64_t spent = 0;
      uint32_t n = 0;
      // A full segment ends before the next byte: after the picture's last row none is read.
      while (n != room) {
        if (run_left != 0) {
          if (spent + pixel_ns > budget) break;
          uint64_t m = std::min<uint64_t>(run_left, room - n);
          // A division only where the event cuts the run: on the host CPU it costs more than
          // the rest of a code's work.
          if (spent + m * pixel_ns > budget) m = (budget - spent) / std::max<uint64_t>(pixel_ns, 1);
          if (m == 1) {
            span[n] = run_colour;  // most codes of a detailed picture: no call for one byte
          } else {
            std::fill_n(&span[n], m, run_colour);
          }
          n += static_cast<uint32_t>(m);
          spent += m * pixel_ns;
          run_left -= static_cast<uint32_t>(m);
        } else {
          if (position == delivered || spent + step_ns > budget) break;
          const uint8_t b = buffer[position];
          if (pending == 0 && b < kRunMarker && spent + step_ns + pixel_ns <= budget) {
            // A literal colour, the most common code of a detailed picture: its step and its
            // pixel at once.
            ++position;
            span[n++] = b;
            spent += step_ns + pixel_ns;
            continue;
          }
          spent += step_ns;
          take_byte(buffer[position++]);
        }
      }
      if (spent != 0) {
        pc.Charge(spent);
        if (n != 0) {
          pc.vga.StoreRun(offset * 4 + (px & 3u), span.data(), n);
          // The Map Mask as the segment's last pixel set it.
          pc.OutPrepaid(platform::vga::kSequencerIndex, platform::vga::kMapMask);
          pc.OutPrepaid(platform::vga::kSequencerData, static_cast<uint8_t>(1u << ((px + n - 1u) & 3u)));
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
