// Runs of accesses: loops whose steps all cost the same (a step and a PutPixel, a step, a
// GetPixel and a PutPixel, a read and a write of a block copy, ...), made at once where no
// frame event falls inside. Every such fast path of the screen and the transitions is one.
//
// Invariants:
// - Available() sets aside, from the time before the next frame event, room for as many of
//   the run's units as fit; the units taken within it are made as plain loads and stores at
//   the places the adapter gives. Flush() charges their time in one sum and leaves in the
//   adapter what the last of them leaves (the Map Mask, the Read Map Select, the latches,
//   the picture's touched flag). The clock, memory and registers after a flush are exactly
//   those of the same units made one call at a time.
// - When the room set aside is used up, Available() flushes and sets aside room anew; the
//   unit that would reach the event is then made one call at a time (Put and Copy do that
//   themselves).
// - Between a run's first unit and its Flush() nothing else may use the machine: the clock
//   stands behind until then.
// - With runs switched off or a bus log kept there is no room, and every unit is made one
//   call at a time.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace screen {

// What one unit of a run is, one call at a time.
enum class RunOf : uint8_t {
  kPoints,       // a step of a loop and PutPixel
  kCopies,       // a step, GetPixel(from) and PutPixel(to) of its colour
  kComparisons,  // a step and two GetPixel
  kSteps,        // a step of a loop that makes no access
  kNanoseconds,  // one nanosecond, for loops whose steps differ in cost and count their time
  kGroupCopies,  // a read and a write of a whole offset in write mode 1; the read takes events
  kGroupFills,   // a write of a whole offset in all planes; writes take no events
};

class AccessRun {
 public:
  // A run of the accesses of `screen`'s primitives, on its machine.
  AccessRun(VirtualScreen& screen, RunOf unit);
  AccessRun(const AccessRun&) = delete;
  AccessRun& operator=(const AccessRun&) = delete;

  // How many units may be taken at once before the next frame event; 0 when the next must
  // be made one call at a time.
  [[gnu::always_inline]] uint32_t Available() {
    if (left_ == 0) Refill();
    return left_;
  }
  // Takes `count` (at most Available()) units at once; their accesses are then made with the
  // calls below, in any order that leaves the same.
  void Take(uint32_t count) {
    left_ -= count;
    made_ += count;
  }
  // Charges what was taken and leaves the registers as its last unit left them. Also ends
  // the room set aside: the time the caller spends next is not the run's to know.
  void Flush();

  // --- Points: one at a time, within the room or else one call at a time ---
  [[gnu::always_inline]] void Put(uint16_t x, uint16_t y, uint8_t colour) {
    if (Available() == 0) [[unlikely]] {
      m_.Step();
      s_.PutPixel(x, y, colour);
      return;
    }
    Take(1);
    LastWrite(x);
    Store(x, y, colour);
  }
  [[gnu::always_inline]] void Copy(uint16_t from_x, uint16_t from_y, uint16_t to_x, uint16_t to_y) {
    if (Available() == 0) [[unlikely]] {
      m_.Step();
      const uint8_t colour = s_.GetPixel(from_x, from_y);
      s_.PutPixel(to_x, to_y, colour);
      return;
    }
    Take(1);
    const uint16_t from = Offset(from_x, from_y);
    latches_ = m_.vga.GroupAt(from);
    read_x_ = from_x;
    write_x_ = to_x;
    m_.vga.StoreAt(Place(to_x, to_y), static_cast<uint8_t>(latches_ >> (8 * (from_x & 3))));
  }

  // --- The accesses of units taken ---
  [[gnu::always_inline]] void Store(uint16_t x, uint16_t y, uint8_t colour) {
    m_.vga.StoreAt(Place(x, y), colour);
  }
  // The colour of a pixel, as a read of a unit taken finds it.
  [[gnu::always_inline]] uint8_t Fetch(uint16_t x, uint16_t y) const {
    return m_.vga.ByteAt(Place(x, y));
  }
  // A copy whose read no write of the run reaches.
  [[gnu::always_inline]] void Move(uint16_t from_x, uint16_t from_y, uint16_t to_x, uint16_t to_y) {
    auto& vga = m_.vga;
    vga.StoreAt(Place(to_x, to_y), vga.ByteAt(Place(from_x, from_y)));
  }
  // The column of the last PutPixel in the loop's own order.
  void LastWrite(uint16_t x) { write_x_ = x; }
  // The pixel of the last GetPixel in the loop's own order: its plane and latches.
  void LastRead(uint16_t x, uint16_t y) {
    read_x_ = x;
    latches_ = m_.vga.GroupAt(Offset(x, y));
  }
  // How many pixels from (x, y) rightward lie at consecutive places: until the column or
  // the offset wraps.
  uint32_t RowRoom(uint16_t x, uint16_t y) const {
    return std::min<uint32_t>(0x10000u - x, platform::vga::Adapter::PlacesBeforeWrap(Offset(x, y), x & 3u));
  }
  // `count` (at most RowRoom) pixels from (x, y) rightward, given colours or one colour.
  void StoreRow(uint16_t x, uint16_t y, const uint8_t* colours, uint32_t count) {
    m_.vga.StoreRun(Place(x, y), colours, count);
  }
  void FillRow(uint16_t x, uint16_t y, uint8_t colour, uint32_t count) {
    m_.vga.FillRun(Place(x, y), colour, count);
  }

  // --- Whole offsets, all four planes; each makes a run of its own ---
  // Reads of `count` offsets from `source` on, each followed by the write of the matching
  // offset from `destination` on (offsets wrap at 64 KB), in ascending or descending order:
  // the loop of a block copy in write mode 1.
  static void CopyGroups(VirtualScreen& screen, uint16_t source, uint16_t destination, uint16_t count, bool descending);
  // Writes of `value` at `count` offsets from `offset` on.
  static void FillGroups(VirtualScreen& screen, uint16_t offset, uint16_t count, uint8_t value);

 private:
  uint16_t Offset(uint16_t x, uint16_t y) const { return static_cast<uint16_t>(y * groups_per_row_ + x / 4); }
  uint32_t Place(uint16_t x, uint16_t y) const { return platform::vga::Adapter::PlaceOf(Offset(x, y), x & 3u); }
  [[gnu::cold, gnu::noinline]] void Refill();

  VirtualScreen& s_;
  platform::Machine& m_;
  RunOf unit_;
  uint64_t each_ns_;
  uint64_t tail_ns_;  // the part of a unit after the access that takes an event
  uint16_t groups_per_row_;
  uint32_t left_ = 0;  // units that may still be taken before the next frame event
  uint64_t made_ = 0;  // units taken since the last flush
  uint32_t latches_ = 0;
  int32_t read_x_ = -1;   // the last read's column, -1 for none since the last flush
  int32_t write_x_ = -1;  // the last one-plane write's column, -1 for none
};

}  // namespace screen
