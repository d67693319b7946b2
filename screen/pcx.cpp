// The PCX loader: 8 bits per pixel, run-length encoded, the 256-colour palette block at the
// end of the file.
//
// Invariants:
// - One call opens, reads and closes its file; the 2048-byte buffer lives on the stack of
//   the call and holds in turn the header, each block of pixel data and the palette block.
// - Every file operation is followed by the I/O check and names its own call site below.
// - Each pixel costs one PutPixel; each decoded byte costs one step of the loop.
// - A run that passes the end of a row goes on at column 0 of the next row, and nothing is
//   drawn once the last row is complete, so a file draws at most width x height pixels.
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
  uint16_t column = 0;
  uint16_t row = y;
  uint8_t pending = 0;
  uint32_t delivered = 0;
  do {
    delivered = pc.ReadFile(file, buffer.data(), kBlockSize, kSites.block_read);
    for (uint32_t position = 0; position < delivered && row < row_end; ++position) {
      pc.Step();
      const uint8_t b = buffer[position];
      uint8_t count = 1;
      if (pending != 0) {
        count = pending;
        pending = 0;
      } else if (b >= kRunMarker) {
        // The count waits for its colour, in the next block if this one ends here.
        pending = b & kRunCountMask;
        continue;
      }
      for (; count != 0; --count) {
        s.PutPixel(static_cast<uint16_t>(x + column), row, b);
        if (++column == width) {
          column = 0;
          if (++row == row_end) break;
        }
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
