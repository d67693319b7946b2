/*
 * Tries the places of a module in order and returns the symbol from the first one that loads and
 * has it. A place that holds the file but fails does not end the search; its reason is collected,
 * so that the final line tells a module that is broken from one that is not installed.
 */
#include "host/driver/module.h"

#include "platform/host_files.h"

namespace host {

// For a program in /opt/q/bin: /opt/q/bin/FILE, then /opt/q/bin/../lib/quadshow/FILE.
std::vector<std::string> ModulePlaces(const std::string& program_folder, const std::string& file) {
  return {program_folder + "/" + file, program_folder + "/../lib/quadshow/" + file};
}

void* LoadModuleSymbol(const std::string& name, const char* symbol, std::string* error, const char* kind,
                       std::string* path) {
  const std::string file = SystemModuleFile(name);
  std::string why;
  const std::string folder = ProgramFolder(&why);
  if (folder.empty()) {
    *error = "the " + std::string(kind) + " " + file + " cannot be looked for: " + why;
    return nullptr;
  }
  const std::vector<std::string> places = ModulePlaces(folder, file);
  std::string failures;
  for (const std::string& place : places) {
    if (!platform::host_files::EntryExists(place)) continue;
    // The loader would wait for ever on a pipe without a writer, and read a device without end.
    int kind_error = 0;
    if (platform::host_files::KindOf(place, &kind_error) != platform::host_files::Kind::kRegular) {
      failures += (failures.empty() ? "" : "; ") + place + " cannot be loaded: not a regular file";
      continue;
    }
    if (void* address = LoadModuleSymbolAt(place, symbol, &why); address != nullptr) {
      if (path != nullptr) *path = place;
      return address;
    }
    failures += (failures.empty() ? "" : "; ") + why;
  }
  // Reached only when no place gave the symbol; a later place that loads discards the failures
  // before it.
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
