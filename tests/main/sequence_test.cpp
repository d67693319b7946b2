/*
 * Runs the startup pause with different keys waiting or arriving, then the whole show, and checks
 * order, counters and length. Time comes from the emulated machine's pc.Now() and the host's event
 * stamps, and is turned into clock ticks by dividing by kTickNs. Keys are queued before the code
 * under test runs, since it does not return to the test in between.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_machine.h"

namespace {

using platform::Event;
using platform::pc;
using testing_support::MachineTest;

const uint64_t kTickNs = platform::TimerTicks::TickStartNs(1);

struct PauseCase {
  const char* name;
  std::vector<uint8_t> waiting;      // keys in the buffer when the pause starts
  double key_after_ticks;            // a key arriving during the pause; < 0 for none
  int16_t counter;                   // Counter when the pause ends
  uint8_t dropped;                   // Key afterwards
  std::vector<uint8_t> left;         // keys still waiting afterwards
};

class PauseTest : public MachineTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTest, DropsOneKeyAndLeavesTheOneThatEndsIt) {
  const PauseCase& c = GetParam();
  for (uint8_t k : c.waiting) pc.keyboard().Push({k, 0});
  if (c.key_after_ticks >= 0) {
    // 5.5 ticks falls between two waits, so the key is noticed after the sixth and Counter is 6.
    host.KeyAt(pc.Now() + static_cast<uint64_t>(c.key_after_ticks * kTickNs), 'z');
  }
  show::Key = 0;
  show::StartupPause();
  EXPECT_EQ(show::Counter, c.counter);
  EXPECT_EQ(show::Key, c.dropped);
  std::vector<uint8_t> left;
  while (pc.keyboard().Waiting()) left.push_back(pc.keyboard().Take());
  EXPECT_EQ(left, c.left);
}

// 15 is the full pause. With two keys waiting, the first is dropped into Key and the second ends
// the loop in its first round, so Counter is 1 and 'b' stays in the buffer.
INSTANTIATE_TEST_SUITE_P(
    Keys, PauseTest,
    ::testing::Values(PauseCase{"none", {}, -1, 15, 0, {}},
                      PauseCase{"one_waiting_is_dropped", {'a'}, -1, 15, 'a', {}},
                      PauseCase{"second_waiting_ends_it_at_once", {'a', 'b'}, -1, 1, 'a', {'b'}},
                      PauseCase{"arriving_ends_it", {}, 5.5, 6, 0, {'z'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineTest, PauseLastsFifteenWaitsOfTwoTicks) {
  const uint64_t t0 = pc.Now();
  show::StartupPause();
  // The first wait ends at the first change of the clock, the other fourteen a tick each.
  const double ticks = static_cast<double>(pc.Now() - t0) / kTickNs;
  EXPECT_GT(ticks, 14.0);
  EXPECT_LE(ticks, 15.0);
}

class WholeShowTest : public MachineTest {
 protected:
  void SetUp() override {
    const std::string dir = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
    if (!std::filesystem::exists(dir + "/schutz.los")) GTEST_SKIP() << "no bundled pictures";
    testing_support::ResetMachine(&host, /*init=*/false, "fast", dir);
    host.KeyAtStep(show::kStepAttractLoop, 0x1B, 0x01);  // Esc: one pass of the attract loop
  }
};

TEST_F(WholeShowTest, RunsEveryStepInOrderAndEndsWithTheCreditLine) {
  EXPECT_EQ(show::RunProgram(), 0);
  std::vector<int> steps;
  std::vector<uint64_t> begins;
  for (const Event& e : host.Events(Event::Kind::kStage)) {
    steps.push_back(e.a);
    begins.push_back(e.t_ns);
  }
  std::vector<int> expected;
  for (int i = 1; i <= 19; ++i) expected.push_back(i);
  ASSERT_EQ(steps, expected);
  for (int pause_step : {6, 9}) {
    // The vector counts from 0: begins[5] is the start of step 6 and begins[6] that of step 7, so
    // the difference is the length of step 6.
    const double ticks = static_cast<double>(begins[pause_step] - begins[pause_step - 1]) / kTickNs;
    EXPECT_GT(ticks, 14.0) << "step " << pause_step;
    // The extra 0.1 tick leaves room for the step's other work around the pause.
    EXPECT_LE(ticks, 15.1) << "step " << pause_step;
  }
  EXPECT_EQ(host.console, (std::vector<std::string>{"", "  Grebenfloh 1996 - danke schoen!"}));
  EXPECT_TRUE(pc.vga.text_mode);
}

}  // namespace
