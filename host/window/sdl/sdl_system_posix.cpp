#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>

#include "host/window/sdl/sdl_system.h"

namespace host {
namespace {

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

// SDL tries only the drivers of the displays that the environment names: the probes of the
// others complain on standard error (Wayland's about XDG_RUNTIME_DIR), which would make more
// than the one line that says why there is no window.
std::string ChooseVideoDriver(bool asked) {
  if (asked) return "";
  if (IsSet("WAYLAND_DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
  } else if (IsSet("DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  } else {
    return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  return "";
}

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
