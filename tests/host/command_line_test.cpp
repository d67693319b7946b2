// Mistyped options: every program names the nearest option it knows, in the one line of a bad
// option, and says nothing of the kind where no option is near.
#include <gtest/gtest.h>

#include "host/run/command_line.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::RunProgram;

TEST(MistypedOption, NearestKnownOneIsNamedOnlyWhenItIsASlip) {
  const std::vector<std::string> known = {"--dir", "--dump", "--machine", "--frontend", "--record",
                                          "--record-scale", "--help"};
  struct Case {
    const char* typed;
    const char* nearest;
  };
  for (const Case& c : {Case{"--dri", "--dir"}, Case{"--dirr", "--dir"}, Case{"--mahcine", "--machine"},
                        Case{"--frontent=window", "--frontend"}, Case{"--record-scal", "--record-scale"},
                        Case{"--fron", "--frontend"},  // the start of a name
                        Case{"--dump", "--dump"}, Case{"--colour", ""}, Case{"--x", ""},
                        Case{"--nonsense", ""}}) {
    EXPECT_EQ(host::NearestOption(c.typed, known), c.nearest) << c.typed;
  }
}

TEST(MistypedOption, EachProgramSaysWhichOptionWasMeant) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string line;  // on standard error, after the program's name
  };
  const std::string dir = testing_support::MakeTempDir("mistyped");
  for (const Case& c : {
           Case{"quadshow", {"--dri", "x"}, "unknown option --dri (did you mean --dir?)"},
           Case{"quadshow", {"--frontend", "headless", "--mute", "--sed=3"}, "unknown option --sed (did you mean --seed?)"},
           Case{"quadshow", {"--wobble"}, "unknown option --wobble"},
           // Options of the subcommand given, not of another one.
           Case{"lostool", {"render", "a.los", "--no-palete", "-o", "a.png"},
                "unknown option --no-palete (did you mean --no-palette?)"},
           Case{"lostool", {"encode", "a.png", "-o", "a.los", "--format", "pcx", "--diter"},
                "unknown option --diter (did you mean --dither?)"},
           Case{"vgascript", {"s.txt", "-o", "a.png", "--trace-port"},
                "unknown option --trace-port (did you mean --trace-ports?)"},
       }) {
    const std::string program = c.program;
    const auto r = RunProgram(program == "quadshow" ? program : "tools/" + program + "/" + program, c.args, dir);
    EXPECT_EQ(r.status, 64) << c.line;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.program) + ": " + c.line + "\n");
  }
}

}  // namespace
