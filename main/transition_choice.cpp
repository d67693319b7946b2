// The random choice of the opening and closing transitions.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "effects/transitions.h"
#include "main/program.h"
#include "platform/machine.h"

namespace show {
namespace {

using platform::pc;

struct Slot {
  void (*run)();
  std::string_view name;
};

// A transition that counts its loops in the program's loop counter; the column blend and
// the closing transitions count theirs in counters of their own.
template <void (*Transition)(uint16_t&)>
void WithLoopIndex() {
  Transition(LoopIndex);
}

// Nine opening transitions in ten slots: the outward spiral stands in slots 3 and 5.
constexpr std::array<Slot, kOpeningSlotCount> kOpeningSlots{{
    {effects::OpenColumnBlend, "OpenColumnBlend"},
    {WithLoopIndex<effects::OpenCrossOutward>, "OpenCrossOutward"},
    {WithLoopIndex<effects::OpenSpiralOutward>, "OpenSpiralOutward"},
    {WithLoopIndex<effects::OpenSpiralInward>, "OpenSpiralInward"},
    {WithLoopIndex<effects::OpenSpiralOutward>, "OpenSpiralOutward"},
    {WithLoopIndex<effects::OpenFallingDiagonals>, "OpenFallingDiagonals"},
    {WithLoopIndex<effects::OpenRisingDiagonals>, "OpenRisingDiagonals"},
    {WithLoopIndex<effects::OpenCrossInward>, "OpenCrossInward"},
    {WithLoopIndex<effects::OpenHorizontalBands>, "OpenHorizontalBands"},
    {WithLoopIndex<effects::OpenVerticalStrips>, "OpenVerticalStrips"},
}};

constexpr std::array<Slot, kClosingSlotCount> kClosingSlots{{
    {effects::CloseVerticalStrips, "CloseVerticalStrips"},
    {effects::CloseHorizontalBands, "CloseHorizontalBands"},
    {effects::CloseDiagonals, "CloseDiagonals"},
    {effects::CloseRandomPixels, "CloseRandomPixels"},
}};

// Draws a slot from 1 to the table's size; an override in range replaces the slot drawn,
// and the draw is made all the same so that later random numbers do not change.
template <size_t N>
void DrawAndRun(const std::array<Slot, N>& slots, uint16_t override_slot,
                platform::Event::Kind kind) {
  Choice = static_cast<uint16_t>(pc.RandomBelow(N) + 1);
  if (override_slot >= 1 && override_slot <= N) Choice = override_slot;
  const Slot& slot = slots[Choice - 1];
  if (pc.Reporting()) pc.Report({.kind = kind, .a = Choice, .text = std::string(slot.name)});
  slot.run();
}

}  // namespace

void OpeningPoint() {
  // The random source's only seeding: every later draw continues from it.
  pc.Randomize();
  DrawAndRun(kOpeningSlots, Overrides.open, platform::Event::Kind::kOpen);
}

void ClosingPoint() { DrawAndRun(kClosingSlots, Overrides.close, platform::Event::Kind::kClose); }

}  // namespace show
