/*
 * Finds the pictures folder from the desktop's user-dirs.dirs, and falls back to the home folder
 * when that file has no usable entry.
 */
#include <cstdlib>
#include <fstream>

#include "host/realtime/screenshot.h"

namespace host {
namespace {

// The value of XDG_PICTURES_DIR="..." in a user-dirs.dirs, with $HOME expanded.
std::string PicturesEntry(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t end = line.rfind('"');
    // With no closing quote the last quote is the key's own, and the length below would wrap.
    if (end <= key.size() - 1) return "";
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    // Only an absolute path counts: "$HOME/Shots" becomes "/home/u/Shots", while "Shots" gives "".
    return value.empty() || value[0] != '/' ? "" : value;
  }
  return "";
}

}  // namespace

std::string PicturesFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_dir = config != nullptr && config[0] == '/' ? config : std::string(home) + "/.config";
  const std::string entry = PicturesEntry(config_dir + "/user-dirs.dirs", home);
  return entry.empty() ? home : entry;
}

}  // namespace host
