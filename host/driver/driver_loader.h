// Finding and loading the window module, which holds SDL2 (see driver.h).
#pragma once

#include <string>

#include "host/driver/driver.h"

namespace host {

constexpr const char* kWindowModuleName = "quadshow-window.so";

// The places where the module is looked for: beside the running program, then in the
// library folder of an installation (PREFIX/lib/quadshow beside PREFIX/bin).
std::string ProgramDirectory();
std::string WindowModulePaths();  // for messages: the paths, separated by ", "

// The module's driver, loaded once; null with a one-line reason when it is missing or
// cannot be loaded.
const QsDriver* LoadWindowDriver(std::string* error);
// The driver of the module at path (for programs that live elsewhere, such as tests).
const QsDriver* LoadWindowDriverAt(const std::string& path, std::string* error);

}  // namespace host
