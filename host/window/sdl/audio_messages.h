// The sound system's own messages on standard error, which the module keeps quiet: the reason
// a sound device cannot be opened reaches the user once, from SDL's error, instead.
#pragma once

namespace host {

void QuietSoundSystem();

}  // namespace host
