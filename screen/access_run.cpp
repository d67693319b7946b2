/*
 * Prices one unit of a run, works out how many units fit before the next frame event, and settles
 * time and registers once they are made. Refill() sets the room, the header's inline calls use it
 * up, and Flush() charges for it. The two static group loops go through the same cycle for whole
 * offsets and fall back to single accesses when there is no room.
 */
#include "screen/access_run.h"

namespace screen {

namespace {

// The group costs hold no loop step, because the one-at-a-time branches of CopyGroups and
// FillGroups make none either.
uint64_t UnitNs(const platform::Machine& pc, RunOf unit) {
  const platform::Profile& cost = pc.profile();
  switch (unit) {
    case RunOf::kPoints:
      return pc.StepPutPixelNs();
    case RunOf::kCopies:
      return pc.StepCopyPixelNs();
    case RunOf::kComparisons:
      return pc.StepNs() + 2 * pc.GetPixelNs();
    case RunOf::kSteps:
      return pc.StepNs();
    case RunOf::kNanoseconds:
      return 1;
    case RunOf::kGroupCopies:
      return uint64_t{cost.video_read_ns} + cost.video_write_ns;
    case RunOf::kGroupFills:
      return cost.video_write_ns;
  }
  return 1;
}

}  // namespace

AccessRun::AccessRun(VirtualScreen& screen, RunOf unit)
    : s_(screen),
      m_(screen.pc),
      unit_(unit),
      each_ns_(UnitNs(m_, unit)),
      // The read of a group takes the event; its write comes after it.
      tail_ns_(unit == RunOf::kGroupCopies ? m_.profile().video_write_ns : 0),
      groups_per_row_(screen.VirtualWidth / 4) {}

void AccessRun::Refill() {
  // Comes first so that the budget below is measured from a clock that includes the units already
  // taken. It also zeroes left_, so each early return here means no room.
  Flush();
  const platform::Machine& pc = m_;
  const auto& vga = pc.vga;
  switch (unit_) {
    case RunOf::kSteps:
      break;
    case RunOf::kGroupCopies:
      if (!vga.LatchCopies()) return;
      break;
    case RunOf::kGroupFills:
      // Writes observe no time: the whole fill fits.
      if (vga.PlainFills() && pc.RunsAllowed()) left_ = UINT32_MAX;
      return;
    default:
      if (!vga.PlainWrites()) return;
      break;
  }
  // If a group read cost 300 ns and its write 200, a budget of 1300 would give (1300 + 200) / 500
  // = 3 units: the third read ends at 1300 and only its write runs past.
  const uint64_t budget = pc.TimeBeforeEvent();
  if (budget == 0) return;
  // The m-th unit's access that takes an event ends m units less the tail after the start.
  left_ = static_cast<uint32_t>(std::min<uint64_t>((budget + tail_ns_) / std::max<uint64_t>(each_ns_, 1), UINT32_MAX));
}

void AccessRun::Flush() {
  left_ = 0;
  if (made_ == 0 && read_x_ < 0 && write_x_ < 0) return;
  using namespace platform::vga;
  platform::Machine& pc = m_;
  pc.Charge(made_ * each_ns_);
  // Group runs leave both columns at -1, so for them only the time is settled here.
  if (read_x_ >= 0) {
    pc.vga.gc.index = kReadMapSelect;
    pc.vga.WriteGraphics(kReadMapSelect, static_cast<uint8_t>(read_x_ & 3));
    pc.vga.SetLatches(latches_);
  }
  if (write_x_ >= 0) {
    pc.vga.seq.index = kMapMask;
    // Column 6 lies in plane 2, so the mask becomes 0x04.
    pc.vga.WriteSequencer(kMapMask, static_cast<uint8_t>(1u << (write_x_ & 3)));
    pc.vga.Touch();
  }
  made_ = 0;
  read_x_ = write_x_ = -1;
}

void AccessRun::CopyGroups(VirtualScreen& screen, uint16_t source, uint16_t destination, uint16_t count,
                           bool descending) {
  platform::Machine& pc = screen.pc;
  AccessRun run(screen, RunOf::kGroupCopies);
  for (uint32_t done = 0; done != count;) {
    const uint32_t m = std::min<uint32_t>(run.Available(), count - done);
    if (m != 0) {
      // Descending with count 10, done 4 and m 3, offsets 9 to 6 are finished and this block
      // starts at 3, covering 5 down to 3.
      const uint32_t first = descending ? count - done - m : done;
      run.Take(m);
      pc.vga.CopyGroups(static_cast<uint16_t>(source + first), static_cast<uint16_t>(destination + first), m,
                        descending);
      done += m;
      continue;
    }
    const uint32_t k = descending ? count - 1 - done : done;
    pc.WriteVideo(static_cast<uint16_t>(destination + k), pc.ReadVideo(static_cast<uint16_t>(source + k)));
    ++done;
  }
  run.Flush();
}

void AccessRun::FillGroups(VirtualScreen& screen, uint16_t offset, uint16_t count, uint8_t value) {
  platform::Machine& pc = screen.pc;
  AccessRun run(screen, RunOf::kGroupFills);
  // Room for fills is all or nothing, so any 16-bit count fits when there is some.
  if (run.Available() != 0) {
    run.Take(count);
    pc.vga.FillGroups(offset, count, value);
    run.Flush();
    return;
  }
  for (uint16_t i = 0; i < count; ++i) pc.WriteVideo(offset++, value);
}

}  // namespace screen
