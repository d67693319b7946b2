// Screenshots: the displayed 320 x 200 frame as an 8-bit indexed PNG with the DAC palette,
// under a new name each time; as the 4:3 screen showed it (in the crt look, the look's
// truecolour picture), or raw with the pixel shape in a pHYs chunk.
#pragma once

#include <string>

#include "host/files/png.h"
#include "host/render/look.h"

namespace host {

enum class ScreenshotShape {
  // Each pixel a block of 5 x 6, 1600 x 1200 for the frame: the smallest whole-number
  // blocks that give the 4:3 screen's shape exactly, which every viewer shows as it is.
  kScreen,
  // The frame's own pixels, 320 x 200, with their 5:6 shape in pHYs (which few viewers read).
  kRaw,
};

constexpr int kScreenshotBlockWidth = 5;
constexpr int kScreenshotBlockHeight = 6;

// An image of 0x00RRGGBB pixels with at most 256 colours (the text screen's) as an indexed
// one, the colours in the order they first come.
IndexedImage IndexedOf(const uint32_t* xrgb, int width, int height);

// The first name "quadshow-NNNN.png" in dir, counting from *next (which it moves past the
// name), that no file has yet.
std::string NextScreenshotName(const std::string& dir, int* next);

// Writes frame under the next free name in dir; returns "" and sets *path, or the reason.
// As the screen looked with the crt look, the picture is that look's at 1600 x 1200, a
// truecolour PNG.
std::string SaveScreenshot(const std::string& dir, const IndexedImage& frame, int* next,
                           std::string* path, ScreenshotShape shape = ScreenshotShape::kRaw,
                           Look look = Look::kPlain);

// Where a run's screenshots go: the current folder, or with pictures_folder (a run started
// from the desktop, whose current folder is the home folder) and always on Windows quadshow/
// in the pictures folder, made when missing. Returns "" and sets *dir, or the reason.
std::string ScreenshotFolder(bool pictures_folder, std::string* dir);

// The pictures folder: on POSIX desktops XDG_PICTURES_DIR of user-dirs.dirs in
// $XDG_CONFIG_HOME (or ~/.config), else $HOME, as xdg-user-dir answers, "" without a home;
// on Windows the user's Pictures folder (pictures_folder_*.cpp).
std::string PicturesFolder();

}  // namespace host
