// The VGA adapter model: as much of an IBM VGA as the show uses, and exactly that.
//
// Invariants:
// - Video memory is four planes of 64 KB. They are stored interleaved, four bytes per
//   offset (byte p of group o is plane p at offset o), so a latch load and a latch store
//   are each one 32-bit access, a one-plane write is one byte store, and a displayed row in
//   byte mode is one run of bytes.
// - Derived state (the expanded map mask, the 32-bit DAC colours, the display-off flag) is
//   recomputed when the register that feeds it is written; the access paths read one value.
// - Only the registers the show programs have an effect: sequencer 01h (screen off), 02h,
//   04h; CRTC 0Ch, 0Dh, 13h, 14h, 17h; graphics controller 04h, 05h (write modes 0 and 1,
//   read mode 0); attribute controller 13h and the PAS bit; the DAC. Other indices are
//   stored and read back but change nothing.
// - The model knows no clock of its own: the machine tells it the current retrace window
//   and when to latch the start address.
// - Every change of what composition reads (video memory, the DAC, the registers that move,
//   shape or blank the picture, a new latched start address) sets one flag, which the
//   machine takes once a frame: a frame with the flag clear shows exactly the picture of the
//   frame before. Read paths, the write mode and the Map Mask do not set it (a Map Mask
//   write changes no pixel), so a pixel write costs one byte store more and nothing else.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/vga/registers.h"

namespace platform::vga {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// 6-bit DAC intensity to 8 bits, rounded.
constexpr uint8_t Dac6To8(uint8_t v) { return static_cast<uint8_t>((v * 255u + 31u) / 63u); }

struct Sequencer {
  uint8_t index = 0;
  std::array<uint8_t, 8> reg{};
};

struct Crtc {
  uint8_t index = 0;
  std::array<uint8_t, 32> reg{};
  uint16_t latched_start = 0;  // start address taken at the last retrace start
  uint16_t Start() const { return static_cast<uint16_t>(reg[kStartAddressHigh] << 8 | reg[kStartAddressLow]); }
};

struct GraphicsController {
  uint8_t index = 0;
  std::array<uint8_t, 16> reg{};
  uint8_t WriteMode() const { return reg[kGraphicsMode] & 3; }
  uint8_t ReadMap() const { return reg[kReadMapSelect] & 3; }
};

struct AttributeController {
  bool data_state = false;  // flip-flop: false = the next 3C0h write is an index
  uint8_t index = kPaletteAddressSource;
  std::array<uint8_t, 32> reg{};
  bool PaletteAddressSource() const { return (index & kPaletteAddressSource) != 0; }
  uint8_t Panning() const { return reg[kHorizontalPelPanning]; }
};

struct Dac {
  uint8_t write_index = 0;
  uint8_t read_index = 0;
  uint8_t component = 0;  // 0 red, 1 green, 2 blue of the entry being loaded
  uint8_t read_component = 0;
  std::array<Rgb, 256> entry{};       // 6-bit values
  std::array<uint32_t, 256> xrgb{};   // the same as 8-bit 0x00RRGGBB, kept in step
  void Set(uint8_t i, Rgb c) {
    entry[i] = {static_cast<uint8_t>(c.r & 63), static_cast<uint8_t>(c.g & 63),
                static_cast<uint8_t>(c.b & 63)};
    xrgb[i] = uint32_t{Dac6To8(entry[i].r)} << 16 | uint32_t{Dac6To8(entry[i].g)} << 8 |
              Dac6To8(entry[i].b);
  }
};

// What a CPU write hangs on from the Map Mask, in one word, so that the Map Mask write of
// every pixel is one store of it.
struct alignas(8) WriteMask {
  uint32_t bytes = 0;  // the bytes of an interleaved group that it enables
  uint32_t plane = 4;  // the one plane it enables, 4 when it enables another number
};

class Adapter {
 public:
  static constexpr uint32_t kPlaneSize = 65536;

  Adapter() { Reset(); }
  // Power-on state: the registers zero, memory zero, the DAC black, text mode flags set by
  // the BIOS mode set that follows.
  void Reset();

  // --- I/O ports (io.cpp; the hot ones inline below) ---
  void Out(uint16_t port, uint8_t value);
  uint8_t In(uint16_t port, uint64_t now_ns);

  // --- CPU window at A000h (memory.cpp) ---
  [[gnu::always_inline]] uint8_t Read(uint16_t offset) {
    if (chain4_) [[unlikely]] return ReadChained(offset);
    latch_ = Group(offset);
    return static_cast<uint8_t>(latch_ >> read_shift_);
  }
  [[gnu::always_inline]] void Write(uint16_t offset, uint8_t value) {
    touched_ = true;
    if (write_path_ == WritePath::kMode0) [[likely]] {
      if (mask_.plane < 4) [[likely]] {
        // One byte of one plane: a plain store, which no later pixel has to wait for.
        cells_[offset * 4u + mask_.plane] = Cell{value};
      } else {
        SetGroup(offset, (Group(offset) & ~mask_.bytes) | (value * 0x01010101u & mask_.bytes));
      }
    } else if (write_path_ == WritePath::kMode1) {
      // The latches are stored; the value written is ignored.
      SetGroup(offset, (Group(offset) & ~mask_.bytes) | (latch_ & mask_.bytes));
    } else {
      WriteChained(offset, value);
    }
  }
  // What the pixel path's three accesses do while PlainWrites() holds: the sequencer index
  // set to the Map Mask, the Map Mask set to `plane` alone, and the byte stored there.
  [[gnu::always_inline]] void WriteOnePlane(uint16_t offset, unsigned plane, uint8_t value) {
    plane &= 3;
    seq.index = kMapMask;
    seq.reg[kMapMask] = static_cast<uint8_t>(1u << plane);
    mask_ = kMasks[1u << plane];
    touched_ = true;
    cells_[offset * 4u + plane] = Cell{value};
  }
  [[gnu::always_inline]] void WriteSequencer(uint8_t index, uint8_t value) {
    index &= 7;
    seq.reg[index] = value;
    if (index == kMapMask) {
      mask_ = kMasks[value & 15];
    } else {
      touched_ = true;  // the screen-off bit, chaining
      UpdateModes();
    }
  }
  // Only the read and write paths hang on these: the picture stays as it is.
  [[gnu::always_inline]] void WriteGraphics(uint8_t index, uint8_t value) {
    index &= 15;
    gc.reg[index] = value;
    // GetPixel selects a plane for every pixel: only the read shift hangs on that register.
    if (index == kReadMapSelect) [[likely]] {
      read_shift_ = static_cast<uint8_t>(8 * gc.ReadMap());
    } else {
      UpdatePaths();
    }
  }

  // True while a CPU write of one plane is a plain store of its byte (write mode 0, not
  // chained), so that a run of one-plane writes can be made as one copy.
  bool PlainWrites() const { return write_path_ == WritePath::kMode0; }
  // --- Runs of one-plane accesses while PlainWrites() holds ---
  // They are made as loads and stores of the memory at the place the adapter gives for a
  // plane's byte at an offset. The bytes of the pixels of a row in byte mode (planes 0 to 3
  // of an offset, then of the next) lie at consecutive places until the offset wraps. A read
  // loads the group at its offset into the latches, so a run leaves them as its last read
  // found them (SetLatches); its stores by place leave the picture untouched until the run
  // calls Touch().
  static uint32_t PlaceOf(uint16_t offset, unsigned plane) { return offset * 4u + (plane & 3); }
  // How many consecutive places from that of (offset, plane) on come before the offset wraps.
  static uint32_t PlacesBeforeWrap(uint16_t offset, unsigned plane) {
    return 4 * (kPlaneSize - offset) - (plane & 3);
  }
  uint32_t GroupAt(uint16_t offset) const { return Group(offset); }
  void StoreAt(uint32_t place, uint8_t value) { cells_[place] = Cell{value}; }
  uint8_t ByteAt(uint32_t place) const { return static_cast<uint8_t>(cells_[place]); }
  void SetLatches(uint32_t group) { latch_ = group; }
  // What one-plane writes of `count` bytes at consecutive places from `place` on do.
  void StoreRun(uint32_t place, const uint8_t* bytes, uint32_t count) {
    touched_ = true;
    std::memcpy(&cells_[place], bytes, count);
  }
  void FillRun(uint32_t place, uint8_t value, uint32_t count) {
    touched_ = true;
    std::memset(&cells_[place], value, count);
  }
  // True while a CPU write stores all four latches (write mode 1, all planes enabled, not
  // chained), so that reads and writes of whole groups can be made as one move.
  bool LatchCopies() const { return write_path_ == WritePath::kMode1 && mask_.bytes == 0xFFFFFFFFu; }
  // True while a CPU write stores its byte in all four planes (write mode 0, all planes
  // enabled, not chained).
  bool PlainFills() const { return write_path_ == WritePath::kMode0 && mask_.bytes == 0xFFFFFFFFu; }
  // What a read of each source offset followed by a write of the matching destination offset
  // does while LatchCopies() holds, for `count` groups from `source` and `destination` on
  // (16-bit offsets that wrap), made in ascending or descending order; the latches are left
  // as the last read loaded them.
  void CopyGroups(uint16_t source, uint16_t destination, uint32_t count, bool descending);
  // What writes of `value` at `count` offsets from `offset` on do while PlainFills() holds.
  void FillGroups(uint16_t offset, uint32_t count, uint8_t value);

  // Recomputes the derived state from the registers; called whenever they were set
  // directly rather than through the ports (which counts as a change of the picture).
  void UpdateModes() {
    touched_ = true;
    UpdatePaths();
  }
  void UpdatePaths() {
    display_off_ = (seq.reg[kClockingMode] & kScreenOff) != 0;
    chain4_ = (seq.reg[kMemoryMode] & kChain4) != 0;
    read_shift_ = static_cast<uint8_t>(8 * gc.ReadMap());
    mask_ = kMasks[seq.reg[kMapMask] & 15];
    // Write modes 2 and 3 are not used by the show; they write as mode 0 does.
    write_path_ = chain4_ ? WritePath::kChained : gc.WriteMode() == 1 ? WritePath::kMode1 : WritePath::kMode0;
  }

  // --- Timing hooks, called by the machine ---
  void SetRetraceWindow(uint64_t begin_ns, uint64_t end_ns, uint64_t frame_start_ns) {
    retrace_begin_ns_ = begin_ns;
    retrace_end_ns_ = end_ns;
    frame_start_ns_ = frame_start_ns;
  }
  // Input Status 1's vertical retrace bit is set over [begin, end) of the current frame.
  uint64_t RetraceBeginNs() const { return retrace_begin_ns_; }
  uint64_t RetraceEndNs() const { return retrace_end_ns_; }
  void LatchStartAddress() {
    const uint16_t start = crtc.Start();
    if (start != crtc.latched_start) touched_ = true;
    crtc.latched_start = start;
  }

  // True when something that composition reads may have changed since the last call (or
  // since the reset, for the first); clears the flag. Writes of the same value count.
  bool TakeTouched() {
    const bool touched = touched_;
    touched_ = false;
    return touched;
  }
  // For changes made to the public registers or the DAC directly rather than through the
  // ports and the BIOS.
  void Touch() { touched_ = true; }

  // --- Frame composition (compose.cpp) ---
  // True while the display shows no picture: refresh off, the PAS bit clear, or text mode.
  bool Blank() const { return display_off_ || !attr.PaletteAddressSource() || text_mode; }
  // The 320 x 200 window as colour indices; a blank display is index 0 throughout.
  void ComposeIndexed(uint8_t* out) const;
  // The same as 32-bit 0x00RRGGBB pixels through the DAC.
  // True while the display shows the text screen: text mode, refresh on, the PAS bit set.
  bool ShowsText() const { return text_mode && !display_off_ && attr.PaletteAddressSource(); }
  // The text screen (text.cpp) as 640 x 400 0x00RRGGBB pixels, the glyphs read from plane 2,
  // the cursor and blinking characters as they stand in the given frame of the display.
  void ComposeText(uint32_t* out, uint64_t frame) const;

  // --- Direct access for tests, dumps and the BIOS ---
  uint8_t PlaneByte(unsigned plane, uint16_t offset) const {
    return static_cast<uint8_t>(cells_[offset * 4u + (plane & 3)]);
  }
  void SetPlaneByte(unsigned plane, uint16_t offset, uint8_t v) {
    touched_ = true;
    cells_[offset * 4u + (plane & 3)] = Cell{v};
  }
  uint8_t Latch(unsigned plane) const { return static_cast<uint8_t>(latch_ >> (8 * (plane & 3))); }
  uint8_t MapMask() const { return seq.reg[kMapMask] & 15; }
  void ClearMemory() {
    touched_ = true;
    cells_.fill(Cell{0});
  }
  // The planes as bytes: plane p of offset o is byte 4 o + p, so a 640-wide virtual screen
  // is its pixels in order.
  std::span<const uint8_t, 4 * kPlaneSize> Memory() const {
    return std::span<const uint8_t, 4 * kPlaneSize>(reinterpret_cast<const uint8_t*>(cells_.data()), 4 * kPlaneSize);
  }

  Sequencer seq;
  Crtc crtc;
  GraphicsController gc;
  AttributeController attr;
  Dac dac;
  bool text_mode = true;  // set by the BIOS mode set; frames of text mode show no graphics

 private:
  enum class WritePath : uint8_t { kMode0, kMode1, kChained };
  // A byte of a plane. A type of its own, not a character type, so that a store into video
  // memory is not taken to change the machine's clock or registers, which then stay in
  // registers of the host's CPU across the pixel path.
  enum class Cell : uint8_t {};

  uint32_t Group(uint16_t offset) const {
    uint32_t g;
    std::memcpy(&g, &cells_[offset * 4u], 4);
    return g;
  }
  void SetGroup(uint16_t offset, uint32_t g) { std::memcpy(&cells_[offset * 4u], &g, 4); }
  uint8_t ReadChained(uint16_t offset);
  void WriteChained(uint16_t offset, uint8_t value);
  uint8_t InputStatus1(uint64_t now_ns);

  // Map Mask bits to what a write hangs on.
  static constexpr std::array<WriteMask, 16> kMasks = [] {
    std::array<WriteMask, 16> t{};
    for (unsigned m = 0; m < 16; ++m) {
      for (unsigned p = 0; p < 4; ++p) {
        if (m & (1u << p)) t[m].bytes |= 0xFFu << (8 * p);
      }
      if (std::has_single_bit(m)) t[m].plane = static_cast<uint32_t>(std::countr_zero(m));
    }
    return t;
  }();

  // Groups read as little-endian words: byte p of a group is plane p.
  static_assert(std::endian::native == std::endian::little);
  std::array<Cell, 4 * kPlaneSize> cells_{};
  uint32_t latch_ = 0;
  uint8_t read_shift_ = 0;
  WritePath write_path_ = WritePath::kMode0;
  WriteMask mask_;
  bool chain4_ = false;
  bool display_off_ = false;
  bool touched_ = true;
  uint64_t retrace_begin_ns_ = 0;
  uint64_t retrace_end_ns_ = 0;
  uint64_t frame_start_ns_ = 0;
};

// The BIOS default palette of mode 13h (6-bit values).
const std::array<Rgb, 256>& DefaultPalette();
// The first 64 DAC entries the BIOS loads for text mode, which the attribute controller's
// palette registers select from.
const std::array<Rgb, 64>& TextPalette();

}  // namespace platform::vga
