#include "host/driver/driver_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace host {
namespace {

std::vector<std::string> Candidates() {
  const std::string dir = ProgramDirectory();
  return {dir + "/" + kWindowModuleName, dir + "/../lib/quadshow/" + kWindowModuleName};
}

}  // namespace

std::string ProgramDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return ".";
  return exe.parent_path().string();
}

std::string WindowModulePaths() {
  std::string out;
  for (const std::string& p : Candidates()) out += (out.empty() ? "" : ", ") + p;
  return out;
}

const QsDriver* LoadWindowDriverAt(const std::string& path, std::string* error) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = why != nullptr ? why : path + ": cannot be loaded";
    return nullptr;
  }
  auto entry = reinterpret_cast<QsDriverEntry>(dlsym(handle, QS_DRIVER_ENTRY));
  const QsDriver* driver = entry != nullptr ? entry(QS_DRIVER_ABI) : nullptr;
  if (driver == nullptr) {
    *error = path + " is not this version's window module";
    dlclose(handle);
  }
  return driver;
}

const QsDriver* LoadWindowDriver(std::string* error) {
  static const QsDriver* driver = nullptr;
  static std::string reason;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string failures;
    for (const std::string& path : Candidates()) {
      std::error_code ec;
      if (!std::filesystem::exists(path, ec)) continue;
      std::string why;
      driver = LoadWindowDriverAt(path, &why);
      if (driver != nullptr) break;
      failures += (failures.empty() ? "" : "; ") + why;
    }
    if (driver == nullptr) {
      reason = failures.empty() ? std::string("the window module ") + kWindowModuleName +
                                      " is not installed (looked for " + WindowModulePaths() + ")"
                                : "cannot load the window module: " + failures;
    }
  }
  if (driver == nullptr && error != nullptr) *error = reason;
  return driver;
}

}  // namespace host
