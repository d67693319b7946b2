// Modules: parts of quadshow that link large libraries (SDL2, libchafa, FFmpeg) live in
// shared objects (DLLs on Windows) loaded only when a run needs them, so that every other run
// starts without loading those libraries. A module is found beside the running program, or
// in ../lib/quadshow/ from it as an installation puts it.
//
// Invariant: the program's folder is looked up in one place (ProgramFolder); a lookup or a
// load that fails says which path it tried and why.
#pragma once

#include <string>
#include <vector>

namespace host {

// The folder of the running program; "" with a one-line reason naming the path it read in
// *error when that cannot be told.
std::string ProgramFolder(std::string* error);

// The file of a module on this system: as named ("quadshow-window.so") on POSIX systems, with
// ".dll" for ".so" on Windows.
std::string SystemModuleFile(const std::string& file);

// Where a module file is looked for, in this order, from the program's folder.
std::vector<std::string> ModulePlaces(const std::string& program_folder, const std::string& file);

// Loads the module file (e.g. "quadshow-video.so") from the first of its places that holds
// it and loads, and returns the address of its symbol, with the module's path in *path when
// given; null with a one-line reason in *error when none does. kind names the module in the
// reason ("the window module quadshow-window.so is not installed (looked for ...)").
void* LoadModuleSymbol(const std::string& file, const char* symbol, std::string* error,
                       const char* kind = "module", std::string* path = nullptr);

// The same for the module at path alone (for programs that live elsewhere, such as tests).
void* LoadModuleSymbolAt(const std::string& path, const char* symbol, std::string* error);

}  // namespace host
