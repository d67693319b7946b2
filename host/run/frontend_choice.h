// Which front end a run gets: the one named, or for "auto" the best the situation offers:
// the window where a display is available, else the terminal where standard input and
// standard output are terminals, else headless.
#pragma once

#include <string>

namespace host {

struct Situation {
  bool display = false;   // a display to open a window on
  bool terminal = false;  // standard input and output are terminals
};

// The situation of this process: on POSIX systems DISPLAY or WAYLAND_DISPLAY set, and isatty
// on 0 and 1; on Windows always a desktop, and never a terminal (that build has no terminal
// front end).
Situation CurrentSituation();

std::string ChooseFrontend(const std::string& requested, const Situation& situation);

}  // namespace host
