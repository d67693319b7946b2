// Which front end a run gets.
#include "host/run/frontend_choice.h"

#include <gtest/gtest.h>

namespace {

using host::ChooseFrontend;
using host::Situation;

// All four combinations are listed. A display wins even when there is a terminal too, a terminal
// comes next, and headless is left when there is neither.
TEST(FrontendChoice, AutoTakesTheBestTheSituationOffers) {
  const struct {
    Situation situation;
    const char* chosen;
  } cases[] = {
      {{.display = true, .terminal = true}, "window"},
      {{.display = true, .terminal = false}, "window"},
      {{.display = false, .terminal = true}, "terminal"},
      {{.display = false, .terminal = false}, "headless"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseFrontend("auto", c.situation), c.chosen)
        << "display " << c.situation.display << ", terminal " << c.situation.terminal;
  }
}

// The empty situation matters most here: "window" comes back as named and does not fall back to
// "headless" as "auto" would.
TEST(FrontendChoice, ANamedFrontEndIsTakenWhateverTheSituation) {
  for (const char* name : {"window", "terminal", "headless"}) {
    EXPECT_EQ(ChooseFrontend(name, {}), name);
    EXPECT_EQ(ChooseFrontend(name, {.display = true, .terminal = true}), name);
  }
}

}  // namespace
