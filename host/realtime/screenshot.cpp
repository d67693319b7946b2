#include "host/realtime/screenshot.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace host {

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
                           std::string* path) {
  *path = NextScreenshotName(dir, next);
  IndexedImage shot = frame;
  shot.pixels_per_unit_x = 6;
  shot.pixels_per_unit_y = 5;
  // WritePng goes through a temporary: a failed shot leaves no part of a file behind.
  return WritePng(*path, shot);
}

}  // namespace host
