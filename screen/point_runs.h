// Runs of the transitions' points: loops whose every step is one point, either a step and
// PutPixel(x, y, colour) (PutRun) or a step, GetPixel(from) and PutPixel(to) of its colour
// (CopyRun), as the reference path makes them one call at a time.
//
// Invariants:
// - While no frame event falls inside, points are made as plain loads and stores of the
//   planes; the time they took and what they leave in the adapter (the Map Mask, the Read
//   Map Select, the latches, the picture's touched flag) are set once, when the run is
//   flushed. It is flushed before the point that would reach the next frame event, which is
//   then made one call at a time, and by Flush(). The clock, memory and registers after a
//   flush are exactly those of the same points made one by one.
// - Between a run's first point and its Flush() nothing else may use the machine: the clock
//   stands behind until then.
// - With runs switched off or a bus log kept, every point is made one call at a time.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace screen {

namespace point_runs {

// The byte of pixel (x, y) in the interleaved memory: plane x mod 4 at its 16-bit offset.
[[gnu::always_inline]] inline uint32_t Cell(uint16_t x, uint16_t y, uint16_t groups_per_row) {
  return uint32_t{static_cast<uint16_t>(y * groups_per_row + x / 4)} * 4 + (x & 3u);
}

// How many points of each_ns may be made before the next frame event.
inline uint32_t PointsBeforeEvent(uint64_t each_ns) {
  if (!platform::pc.vga.PlainWrites()) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(platform::pc.TimeBeforeEvent() / std::max<uint64_t>(each_ns, 1), UINT32_MAX));
}

}  // namespace point_runs

class PutRun {
 public:
  PutRun() : each_ns_(std::max<uint64_t>(platform::pc.StepPutPixelNs(), 1)), groups_per_row_(Screen.VirtualWidth / 4) {}
  PutRun(const PutRun&) = delete;
  PutRun& operator=(const PutRun&) = delete;

  [[gnu::always_inline]] void Put(uint16_t x, uint16_t y, uint8_t colour) {
    if (left_ == 0) [[unlikely]] {
      Flush();
      left_ = point_runs::PointsBeforeEvent(each_ns_);
      if (left_ == 0) {
        platform::pc.Step();
        Screen.PutPixel(x, y, colour);
        return;
      }
    }
    --left_;
    ++made_;
    last_x_ = x;
    platform::pc.vga.StoreCell(point_runs::Cell(x, y, groups_per_row_), colour);
  }

  // How many points may be taken at once before the next frame event; 0 when the next point
  // must be made with Put().
  uint32_t Available() {
    if (left_ == 0) {
      Flush();
      left_ = point_runs::PointsBeforeEvent(each_ns_);
    }
    return left_;
  }
  // Takes `count` (at most Available()) points at once. Their stores are then made with
  // Store() in any order: points of one colour that read nothing leave the same memory in
  // every order. last_x is the column of the point that comes last in the loop's own order.
  void Take(uint32_t count, uint16_t last_x) {
    left_ -= count;
    made_ += count;
    last_x_ = last_x;
  }
  [[gnu::always_inline]] void Store(uint16_t x, uint16_t y, uint8_t colour) {
    platform::pc.vga.StoreCell(point_runs::Cell(x, y, groups_per_row_), colour);
  }

  // Also ends the budget: the time the caller spends next is not the run's to know.
  void Flush() {
    left_ = 0;
    if (made_ == 0) return;
    using namespace platform::vga;
    auto& pc = platform::pc;
    pc.Charge(made_ * each_ns_);
    pc.vga.seq.index = kMapMask;
    pc.vga.WriteSequencer(kMapMask, static_cast<uint8_t>(1u << (last_x_ & 3)));
    pc.vga.Touch();
    made_ = 0;
  }

 private:
  uint64_t each_ns_;
  uint16_t groups_per_row_;
  uint32_t left_ = 0;  // points that may still be made before the next frame event
  uint64_t made_ = 0;  // points made since the last flush
  uint16_t last_x_ = 0;
};

class CopyRun {
 public:
  CopyRun() : each_ns_(std::max<uint64_t>(platform::pc.StepCopyPixelNs(), 1)), groups_per_row_(Screen.VirtualWidth / 4) {}
  CopyRun(const CopyRun&) = delete;
  CopyRun& operator=(const CopyRun&) = delete;

  [[gnu::always_inline]] void Copy(uint16_t from_x, uint16_t from_y, uint16_t to_x, uint16_t to_y) {
    if (left_ == 0) [[unlikely]] {
      Flush();
      left_ = point_runs::PointsBeforeEvent(each_ns_);
      if (left_ == 0) {
        platform::pc.Step();
        const uint8_t colour = Screen.GetPixel(from_x, from_y);
        Screen.PutPixel(to_x, to_y, colour);
        return;
      }
    }
    --left_;
    ++made_;
    const uint32_t from = point_runs::Cell(from_x, from_y, groups_per_row_);
    latches_ = platform::pc.vga.GroupAt(static_cast<uint16_t>(from / 4));
    last_from_x_ = from_x;
    last_to_x_ = to_x;
    platform::pc.vga.StoreCell(point_runs::Cell(to_x, to_y, groups_per_row_),
                               static_cast<uint8_t>(latches_ >> (8 * (from_x & 3))));
  }

  // How many points may be taken at once before the next frame event; 0 when the next point
  // must be made with Copy().
  uint32_t Available() {
    if (left_ == 0) {
      Flush();
      left_ = point_runs::PointsBeforeEvent(each_ns_);
    }
    return left_;
  }
  // Takes `count` (at most Available()) points at once, whose reads no write of the loop
  // reaches: their copies may then be made with Move() in any order. The last point in the
  // loop's own order reads (from_x, from_y) and writes column to_x.
  void Take(uint32_t count, uint16_t from_x, uint16_t from_y, uint16_t to_x) {
    left_ -= count;
    made_ += count;
    latches_ = platform::pc.vga.GroupAt(static_cast<uint16_t>(point_runs::Cell(from_x, from_y, groups_per_row_) / 4));
    last_from_x_ = from_x;
    last_to_x_ = to_x;
  }
  [[gnu::always_inline]] void Move(uint16_t from_x, uint16_t from_y, uint16_t to_x, uint16_t to_y) {
    auto& vga = platform::pc.vga;
    vga.StoreCell(point_runs::Cell(to_x, to_y, groups_per_row_), vga.CellAt(point_runs::Cell(from_x, from_y, groups_per_row_)));
  }

  // Also ends the budget: the time the caller spends next is not the run's to know.
  void Flush() {
    left_ = 0;
    if (made_ == 0) return;
    using namespace platform::vga;
    auto& pc = platform::pc;
    pc.Charge(made_ * each_ns_);
    pc.vga.gc.index = kReadMapSelect;
    pc.vga.WriteGraphics(kReadMapSelect, last_from_x_ & 3);
    pc.vga.SetLatches(latches_);
    pc.vga.seq.index = kMapMask;
    pc.vga.WriteSequencer(kMapMask, static_cast<uint8_t>(1u << (last_to_x_ & 3)));
    pc.vga.Touch();
    made_ = 0;
  }

 private:
  uint64_t each_ns_;
  uint16_t groups_per_row_;
  uint32_t left_ = 0;
  uint64_t made_ = 0;
  uint32_t latches_ = 0;
  uint16_t last_from_x_ = 0, last_to_x_ = 0;
};

}  // namespace screen
