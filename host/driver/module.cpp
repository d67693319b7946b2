#include "host/driver/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

std::string ProgramFolder(std::string* error) {
  constexpr const char* kSelf = "/proc/self/exe";
  char path[PATH_MAX];
  const ssize_t n = readlink(kSelf, path, sizeof path);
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
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::vector<std::string> ModulePlaces(const std::string& program_folder, const std::string& file) {
  return {program_folder + "/" + file, program_folder + "/../lib/quadshow/" + file};
}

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
    dlclose(handle);
  }
  return address;
}

void* LoadModuleSymbol(const std::string& file, const char* symbol, std::string* error, const char* kind,
                       std::string* path) {
  std::string why;
  const std::string folder = ProgramFolder(&why);
  if (folder.empty()) {
    *error = "the " + std::string(kind) + " " + file + " cannot be looked for: " + why;
    return nullptr;
  }
  const std::vector<std::string> places = ModulePlaces(folder, file);
  std::string failures;
  for (const std::string& place : places) {
    if (access(place.c_str(), F_OK) != 0) continue;
    if (void* address = LoadModuleSymbolAt(place, symbol, &why); address != nullptr) {
      if (path != nullptr) *path = place;
      return address;
    }
    failures += (failures.empty() ? "" : "; ") + why;
  }
  if (!failures.empty()) {
    *error = failures;
    return nullptr;
  }
  std::string looked;
  for (const std::string& place : places) looked += (looked.empty() ? "" : ", ") + place;
  *error = "the " + std::string(kind) + " " + file + " is not installed (looked for " + looked + ")";
  return nullptr;
}

}  // namespace host
