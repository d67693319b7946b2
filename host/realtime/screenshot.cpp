#include "host/realtime/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace host {
namespace {

IndexedImage InBlocks(const IndexedImage& frame) {
  IndexedImage shot;
  shot.width = frame.width * kScreenshotBlockWidth;
  shot.height = frame.height * kScreenshotBlockHeight;
  shot.palette = frame.palette;
  shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
  uint8_t* out = shot.pixels.data();
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* row = out;
    for (int x = 0; x < frame.width; ++x) {
      for (int i = 0; i < kScreenshotBlockWidth; ++i) *out++ = frame.pixels[static_cast<size_t>(y) * frame.width + x];
    }
    for (int i = 1; i < kScreenshotBlockHeight; ++i, out += shot.width) std::copy(row, row + shot.width, out);
  }
  return shot;
}

// The value of XDG_PICTURES_DIR="..." in a user-dirs.dirs, with $HOME expanded.
std::string PicturesEntry(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  const std::string key = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) != 0) continue;
    const size_t end = line.rfind('"');
    if (end <= key.size() - 1) return "";
    std::string value = line.substr(key.size(), end - key.size());
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    return value.empty() || value[0] != '/' ? "" : value;
  }
  return "";
}

}  // namespace

std::string NextScreenshotName(const std::string& dir, int* next) {
  for (;; ++*next) {
    char name[32];
    std::snprintf(name, sizeof name, "quadshow-%04d.png", *next);
    const std::string path = (dir.empty() || dir == ".") ? name : dir + "/" + name;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
      ++*next;
      return path;
    }
  }
}

std::string SaveScreenshot(const std::string& dir, const IndexedImage& frame, int* next,
                           std::string* path, ScreenshotShape shape) {
  *path = NextScreenshotName(dir, next);
  IndexedImage shot;
  if (shape == ScreenshotShape::kScreen) {
    shot = InBlocks(frame);
  } else {
    shot = frame;
    shot.pixels_per_unit_x = 6;
    shot.pixels_per_unit_y = 5;
  }
  // WritePng goes through a temporary: a failed shot leaves no part of a file behind.
  return WritePng(*path, shot);
}

std::string PicturesFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string config_dir = config != nullptr && config[0] == '/' ? config : std::string(home) + "/.config";
  const std::string entry = PicturesEntry(config_dir + "/user-dirs.dirs", home);
  return entry.empty() ? home : entry;
}

std::string ScreenshotFolder(bool pictures_folder, std::string* dir) {
  if (!pictures_folder) {
    *dir = ".";
    return "";
  }
  const std::string pictures = PicturesFolder();
  if (pictures.empty()) return "no home folder (HOME) for the pictures folder";
  *dir = pictures + "/quadshow";
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (error) return *dir + ": " + error.message();
  return "";
}

}  // namespace host
