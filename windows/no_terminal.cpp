// The Windows build has no terminal front end; options refuse it before a run starts, and
// this stands in for the terminal's library.
#include "host/terminal/play_in_terminal.h"

#include <cstdio>

#include "host/run/build_parts.h"
#include "host/run/options.h"

namespace host {

int PlayInTerminal(Options options) {
  std::fprintf(stderr, "quadshow: %s\n", MissingPart("terminal", options.record).c_str());
  return kExitUsage;
}

}  // namespace host
