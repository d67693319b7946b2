#include <dlfcn.h>

#include "host/window/sdl/audio_messages.h"

namespace host {
namespace {

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

// SDL reaches ALSA through libasound, which prints its own lines on standard error when it
// finds no device.
void QuietSoundSystem() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) return;
  auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(IgnoreAlsaMessage);
  // Kept loaded: the handler must stay in place for SDL's own use of the library.
}

}  // namespace host
