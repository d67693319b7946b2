#include "host/window/sdl/sdl_system.h"

namespace host {

// SDL's own choice: its Windows driver, on the desktop that every Windows session has.
std::string ChooseVideoDriver(bool) { return ""; }

// Windows' sound devices (WASAPI, DirectSound) print nothing of their own.
void QuietSoundSystem() {}

}  // namespace host
