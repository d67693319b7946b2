// Modules: parts of quadshow that link large libraries (FFmpeg, SDL2) live in shared objects
// loaded with dlopen only when a run needs them, so that every other run starts without
// loading those libraries. A module is found beside the running program, or in
// ../lib/quadshow/ from it as an installation puts it.
#pragma once

#include <string>

namespace host {

// Loads the module file (e.g. "quadshow-video.so") and returns the address of its symbol;
// null with a one-line reason in *error when either cannot be found.
void* LoadModuleSymbol(const std::string& file, const char* symbol, std::string* error);

}  // namespace host
