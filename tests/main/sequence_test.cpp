#include <gtest/gtest.h>

#include "tests/support/test_machine.h"

namespace {

using platform::Event;
using testing_support::MachineTest;

class SequenceTest : public MachineTest {
 protected:
  void SetUp() override { testing_support::ResetMachine(&host, /*init=*/false); }
};

TEST_F(SequenceTest, RunsEveryStepInOrderAndEndsWithTheCreditLine) {
  EXPECT_EQ(show::RunProgram(), 0);
  std::vector<int> steps;
  for (const Event& e : host.Events(Event::Kind::kStage)) steps.push_back(e.a);
  std::vector<int> expected;
  for (int i = 1; i <= 19; ++i) expected.push_back(i);
  EXPECT_EQ(steps, expected);
  ASSERT_EQ(host.console.size(), 2u);
  EXPECT_EQ(host.console[0], "");
  EXPECT_EQ(host.console[1], "  Grebenfloh 1996 - danke schoen!");
}

}  // namespace
