/*
 * Wraps dlopen and dlsym so that a failure comes back as null with a one-line reason naming the
 * library.
 */
#include "host/driver/shared_library.h"

#include <dlfcn.h>

namespace host {

void* OpenSharedLibrary(const char* soname, std::string* error) {
  // RTLD_NOW makes a missing function fail here, not at its first call.
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    *error = std::string(soname) + " cannot be loaded: " + (why != nullptr ? why : "unknown reason");
  }
  return library;
}

void* SharedLibrarySymbol(void* library, const char* soname, const char* symbol, std::string* error) {
  void* address = dlsym(library, symbol);
  if (address == nullptr) *error = std::string(soname) + " has no " + symbol;
  return address;
}

}  // namespace host
