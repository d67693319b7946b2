// Shared libraries that only some runs use (libpng for dumps, PNG frames and screenshots,
// giflib for GIF recordings), opened with dlopen at their first use, so that every other
// run starts without loading them. Each is named by its SONAME, which the build takes from
// the library it was configured with.
#pragma once

#include <string>

namespace host {

// The library, opened once for the process; null with a one-line reason in *error.
void* OpenSharedLibrary(const char* soname, std::string* error);
// The address of `symbol` in the library opened as `soname`; null with the reason.
void* SharedLibrarySymbol(void* library, const char* soname, const char* symbol, std::string* error);

}  // namespace host
