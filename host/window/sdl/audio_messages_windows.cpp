#include "host/window/sdl/audio_messages.h"

namespace host {

// Windows' sound devices (WASAPI, DirectSound) print nothing of their own.
void QuietSoundSystem() {}

}  // namespace host
