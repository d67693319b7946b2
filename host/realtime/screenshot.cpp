/*
 * Turns a palette frame into a PNG and finds it a folder and a free file name. SaveScreenshot
 * picks the name first, then colours the pixels through the palette for RenderCrt, enlarges them
 * with InBlocks, or writes them as they are. The caller holds the folder and the counter between
 * shots. Failures come back as text, success as "".
 */
#include "host/realtime/screenshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <system_error>

#include "host/run/build_parts.h"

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
    // By now out stands just past the finished row, so the block's other five lines are copies of
    // that row.
    for (int i = 1; i < kScreenshotBlockHeight; ++i, out += shot.width) std::copy(row, row + shot.width, out);
  }
  return shot;
}

}  // namespace

IndexedImage IndexedOf(const uint32_t* xrgb, int width, int height) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  uint32_t last = 0;
  uint8_t last_index = 0;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    // The first pixel must go through the lookup even when it is black: last starts at 0, so
    // without the test on i it would take index 0 with no palette entry made. Runs of one colour
    // skip the search.
    if (i == 0 || xrgb[i] != last) {
      last = xrgb[i];
      const auto at = std::find(image.palette.begin(), image.palette.end(), last);
      if (at != image.palette.end()) {
        last_index = static_cast<uint8_t>(at - image.palette.begin());
      } else if (image.palette.size() < 256) {
        last_index = static_cast<uint8_t>(image.palette.size());
        image.palette.push_back(last);
      }
    }
    image.pixels[i] = last_index;
  }
  return image;
}

std::string NextScreenshotName(const std::string& dir, int* next) {
  for (;; ++*next) {
    char name[32];
    std::snprintf(name, sizeof name, "quadshow-%04d.png", *next);
    const std::string path = (dir.empty() || dir == ".") ? name : dir + "/" + name;
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name. A path that cannot be examined counts as free, which ends the loop.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
      // With *next at 3 and quadshow-0003.png taken, the result is quadshow-0004.png and *next is
      // left at 5.
      ++*next;
      return path;
    }
  }
}

std::string SaveScreenshot(const std::string& dir, const IndexedImage& frame, int* next,
                           std::string* path, ScreenshotShape shape, Look look) {
  *path = NextScreenshotName(dir, next);
  if (shape == ScreenshotShape::kScreen && look == Look::kCrt) {
    // The look's own colours are more than a palette holds: a truecolour PNG.
    std::array<uint32_t, 256> table{};
    // The rest of the table stays 0, so an index beyond a short palette comes out black instead of
    // reading past the palette's end.
    std::copy_n(frame.palette.begin(), std::min<size_t>(frame.palette.size(), 256), table.begin());
    std::vector<uint32_t> colours(frame.pixels.size());
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = table[frame.pixels[i]];
    // The 4:3 screen at 1600 x 1200, whether its 400 lines are 200 rows scanned twice or
    // the text screen's 400.
    const int w = 320 * kScreenshotBlockWidth, h = 200 * kScreenshotBlockHeight;
    std::vector<uint32_t> shot(static_cast<size_t>(w) * h);
    RenderCrt(colours.data(), frame.width, frame.height, w, h, shot.data());
    return WriteRgbPng(*path, shot.data(), w, h);
  }
  IndexedImage shot;
  if (shape == ScreenshotShape::kScreen) {
    shot = InBlocks(frame);
  } else {
    shot = frame;
    // Six pixels to the unit across and five down make each pixel 5:6, so that 320/6 by 200/5 is
    // 4:3.
    shot.pixels_per_unit_x = 6;
    shot.pixels_per_unit_y = 5;
  }
  // WritePng goes through a temporary: a failed shot leaves no part of a file behind.
  return WritePng(*path, shot);
}

std::string ScreenshotFolder(bool pictures_folder, std::string* dir) {
  if (!pictures_folder && !kScreenshotsInPicturesFolder) {
    *dir = ".";
    return "";
  }
  const std::string pictures = PicturesFolder();
  if (pictures.empty()) return "no home folder (HOME) for the pictures folder";
  *dir = pictures + "/quadshow";
  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  // A folder that is already there sets no error. When making it fails, *dir has been set all the
  // same.
  if (error) return *dir + ": " + error.message();
  return "";
}

}  // namespace host
