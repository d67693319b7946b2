// The terminal front end as the program starts it. A build without one (the Windows build)
// links windows/no_terminal.cpp in its place, which refuses it.
#pragma once

namespace host {

struct Options;

// Plays the run in the terminal and returns its exit status: 64, after one line on standard
// error, where the terminal cannot start or the build has no terminal front end.
int PlayInTerminal(Options options);

}  // namespace host
