/*
 * Calls a module's entry symbol with the ABI number this program was built with and hands on the
 * driver table it returns. A null table becomes a reason that names the module's path.
 */
#include "host/driver/driver_loader.h"

#include "host/driver/module.h"

namespace host {
namespace {

const QsDriver* DriverOf(void* entry, const std::string& path, std::string* error) {
  const QsDriver* driver = reinterpret_cast<QsDriverEntry>(entry)(QS_DRIVER_ABI);
  if (driver == nullptr) *error = path + " is not this version's window module";
  return driver;
}

}  // namespace

const QsDriver* LoadWindowDriverAt(const std::string& path, std::string* error) {
  void* entry = LoadModuleSymbolAt(path, QS_DRIVER_ENTRY, error);
  return entry != nullptr ? DriverOf(entry, path, error) : nullptr;
}

const QsDriver* LoadWindowDriver(std::string* error) {
  // The first call settles the outcome for the whole process: a failure is kept too, and later
  // calls repeat its reason without trying again.
  static std::string reason;
  static const QsDriver* driver = [] {
    std::string path;
    void* entry = LoadModuleSymbol(kWindowModuleName, QS_DRIVER_ENTRY, &reason, "window module", &path);
    return entry != nullptr ? DriverOf(entry, path, &reason) : nullptr;
  }();
  if (driver == nullptr && error != nullptr) *error = reason;
  return driver;
}

}  // namespace host
