// What the window module asks of SDL that differs between systems: the video driver to try,
// and the sound system's own messages on standard error, which the module keeps quiet (the
// reason a window or a sound device cannot be opened reaches the user once, from SDL's error).
#pragma once

#include <string>

namespace host {

// Sets SDL's video driver hint for this system unless the user named one (asked): "" when a
// driver is to be tried, else why there is no display.
std::string ChooseVideoDriver(bool asked);

void QuietSoundSystem();

}  // namespace host
