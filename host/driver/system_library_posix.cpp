/*
 * Finds the program's folder from the /proc link to its executable, and opens modules and shared
 * libraries with dlopen. A failure is an empty or null result with its reason in *error, which
 * must not be null. Whatever opened stays open, except a module that lacks the wanted symbol.
 */
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/driver/module.h"
#include "host/driver/shared_library.h"

namespace host {

std::string ProgramFolder(std::string* error) {
  constexpr const char* kSelf = "/proc/self/exe";
  char path[PATH_MAX];
  const ssize_t n = readlink(kSelf, path, sizeof path);
  // readlink cuts a long path without an error, so a result that fills the buffer counts as too
  // long. It adds no ending zero either, hence the length given to exe.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) {
    *error = std::string("cannot tell the program's folder: ") + kSelf + ": " +
             (n < 0 ? std::strerror(errno) : "the path is too long");
    return "";
  }
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) {
    *error = std::string("cannot tell the program's folder: ") + kSelf + " reads " + exe;
    return "";
  }
  // /usr/bin/quadshow gives /usr/bin; /quadshow has its slash at 0 and gives "/", since an empty
  // string would mean failure.
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string SystemModuleFile(const std::string& file) { return file; }

void* LoadModuleSymbolAt(const std::string& path, const char* symbol, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = path + " cannot be loaded: " + (why != nullptr ? why : "unknown reason");
    return nullptr;
  }
  void* address = dlsym(handle, symbol);
  if (address == nullptr) {
    *error = path + " is not a module of this quadshow (no " + symbol + ")";
    // On success the handle is kept open, because the address points into the module.
    dlclose(handle);
  }
  return address;
}

void* OpenSharedLibrary(const char* soname, std::string* error) {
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
