#include "host/driver/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

namespace host {
namespace {

std::string ProgramFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.find_last_of('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace

void* LoadModuleSymbol(const std::string& file, const char* symbol, std::string* error) {
  const std::string folder = ProgramFolder();
  const std::vector<std::string> places = {folder + "/" + file, folder + "/../lib/quadshow/" + file};
  std::string reason;
  for (const std::string& place : places) {
    if (access(place.c_str(), F_OK) != 0) continue;
    void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = dlerror();
      *error = place + " cannot be loaded: " + (why ? why : "unknown reason");
      return nullptr;
    }
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
      *error = place + " is not a module of this quadshow (no " + symbol + ")";
      return nullptr;
    }
    return address;
  }
  *error = "the module " + file + " is not installed (looked in " + folder + " and " + folder +
           "/../lib/quadshow)";
  return nullptr;
}

}  // namespace host
