// Loading the window module, which holds SDL2 and implements driver.h (the window, and the
// sound alone for the terminal), through the one module loader (module.h).
#pragma once

#include <string>

#include "host/driver/driver.h"

namespace host {

constexpr const char* kWindowModuleName = "quadshow-window.so";

// The module's driver, loaded once; null with a one-line reason when it is missing or
// cannot be loaded.
const QsDriver* LoadWindowDriver(std::string* error);
// The driver of the module at path (for programs that live elsewhere, such as tests).
const QsDriver* LoadWindowDriverAt(const std::string& path, std::string* error);

}  // namespace host
