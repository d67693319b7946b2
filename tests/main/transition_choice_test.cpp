/*
 * Checks how the opening and closing transitions are picked: that each slot gets its share of the
 * draws, that an override changes the slot without changing the random sequence, and that the
 * closing draw carries on from the seed set at the opening. Fresh rebuilds the machine, host and
 * globals for each run; Played then ties the recorded event to show::Choice and the name table.
 * OpeningPoint must come before ClosingPoint, as it is the one that seeds.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "main/program.h"
#include "tests/support/test_machine.h"

namespace {

using platform::Event;
using platform::pc;

// Slot n is entry n - 1. OpenSpiralOutward fills slots 3 and 5, so it has twice the chance of the
// others.
const std::string kOpeningNames[] = {
    "OpenColumnBlend",      "OpenCrossOutward",    "OpenSpiralOutward", "OpenSpiralInward",
    "OpenSpiralOutward",    "OpenFallingDiagonals", "OpenRisingDiagonals", "OpenCrossInward",
    "OpenHorizontalBands",  "OpenVerticalStrips",
};
const std::string kClosingNames[] = {"CloseVerticalStrips", "CloseHorizontalBands", "CloseDiagonals",
                                     "CloseRandomPixels"};

// A fresh machine whose random source, once seeded, starts from `seed`; a key waits so that
// the column blend, should it be drawn, ends at once.
class TransitionChoiceTest : public testing_support::MachineTest {
 protected:
  void SetUp() override { Fresh(std::nullopt); }
  void TearDown() override {
    // Overrides is global and would otherwise carry over into the next test.
    show::Overrides = {};
    MachineTest::TearDown();
  }
  void Fresh(std::optional<uint64_t> seed, platform::TimeOfDay start = {12, 0, 0, 0}) {
    platform::Machine::Settings s;
    s.profile = platform::FindProfile("fast");
    s.start = start;
    s.seed = seed;
    pc.Reset(s);
    // Clears the events of the run before, as Played expects exactly one of its kind.
    host = {};
    pc.Attach(&host);
    show::ResetGlobals();
    screen::Screen.Init(640);
    pc.keyboard().Push({'x', 0x2D});
  }
  // The one event of this kind, checked against Choice and the slot table.
  std::string Played(Event::Kind kind, const std::string* names) {
    const auto events = host.Events(kind);
    EXPECT_EQ(events.size(), 1u);
    if (events.empty()) return "";
    EXPECT_EQ(events[0].a, show::Choice);
    EXPECT_EQ(events[0].text, names[show::Choice - 1]);
    return events[0].text;
  }
};

// Pearson's statistic of observed counts against expected ones.
double ChiSquare(const std::map<std::string, int>& observed, const std::map<std::string, double>& expected) {
  double sum = 0;
  for (const auto& [name, e] : expected) {
    const auto it = observed.find(name);
    // A name that was not drawn counts as 0 and adds its full expectation; 50 seen for 40 expected
    // adds 100 / 40 = 2.5.
    const double o = it == observed.end() ? 0 : it->second;
    sum += (o - e) * (o - e) / e;
  }
  return sum;
}

TEST_F(TransitionChoiceTest, SlotsAreDrawnWithTheirChances) {
  constexpr int kRuns = 400;
  std::map<std::string, int> opening, closing;
  std::map<int, int> opening_slots;
  for (int seed = 0; seed < kRuns; ++seed) {
    Fresh(static_cast<uint64_t>(seed));
    show::OpeningPoint();
    ASSERT_GE(show::Choice, 1);
    ASSERT_LE(show::Choice, 10);
    ++opening_slots[show::Choice];
    ++opening[Played(Event::Kind::kOpen, kOpeningNames)];
    // Closing on even seeds gives 200 draws, so each of the four slots is expected kRuns / 8 = 50
    // times.
    if (seed % 2 == 0) {
      show::ClosingPoint();
      ASSERT_GE(show::Choice, 1);
      ASSERT_LE(show::Choice, 4);
      ++closing[Played(Event::Kind::kClose, kClosingNames)];
    }
  }
  std::map<std::string, double> expected_opening;
  for (const std::string& name : kOpeningNames) expected_opening[name] += kRuns / 10.0;
  ASSERT_EQ(expected_opening["OpenSpiralOutward"], kRuns / 5.0);
  std::map<std::string, double> expected_closing;
  for (const std::string& name : kClosingNames) expected_closing[name] = kRuns / 8.0;
  // Upper 0.1 % points of the chi-square distribution with 8 and 3 degrees of freedom.
  EXPECT_LT(ChiSquare(opening, expected_opening), 26.12);
  EXPECT_LT(ChiSquare(closing, expected_closing), 16.27);
  // Slots are counted apart from names because slots 3 and 5 share one.
  EXPECT_EQ(opening_slots.size(), 10u) << "a slot never drawn";
}

TEST_F(TransitionChoiceTest, AnOverrideReplacesTheSlotButTheDrawIsStillMade) {
  Fresh(42);
  show::OpeningPoint();
  const uint16_t drawn_open = show::Choice;
  show::ClosingPoint();
  const uint16_t drawn_close = show::Choice;
  const uint16_t next = pc.RandomBelow(1000);

  Fresh(42);
  // Moves each choice on to the next slot, the last one back to 1, so the override differs from
  // the draw.
  show::Overrides = {static_cast<uint16_t>(drawn_open % 10 + 1), static_cast<uint16_t>(drawn_close % 4 + 1)};
  show::OpeningPoint();
  EXPECT_EQ(show::Choice, drawn_open % 10 + 1);
  Played(Event::Kind::kOpen, kOpeningNames);
  const uint64_t draws = pc.random().draws();
  show::ClosingPoint();
  EXPECT_EQ(show::Choice, drawn_close % 4 + 1);
  Played(Event::Kind::kClose, kClosingNames);
  // Closing slot 4, CloseRandomPixels, may draw numbers of its own, which would upset the
  // comparison with the first run.
  if (drawn_close != 4 && show::Choice != 4) {
    EXPECT_EQ(pc.random().draws(), draws + 1);
    EXPECT_EQ(pc.RandomBelow(1000), next);
  }
}

// Only the opening point seeds, from the clock: the closing draw continues its sequence.
TEST_F(TransitionChoiceTest, TheClosingDrawContinuesTheSequenceSeededAtTheOpening) {
  for (uint8_t second = 0; second < 8; ++second) {
    Fresh(std::nullopt, {12, 0, second, static_cast<uint8_t>(second * 11)});
    show::Overrides = {2, 0};  // a transition that draws nothing
    show::OpeningPoint();
    // A copy, so working out the expected draw leaves the machine's own sequence where it was.
    platform::Random continued = pc.random();
    show::ClosingPoint();
    EXPECT_EQ(show::Choice, continued.Below(4) + 1) << "start second " << int{second};
  }
}

}  // namespace
