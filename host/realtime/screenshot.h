// Screenshots: the displayed 320 x 200 frame as an 8-bit indexed PNG with the DAC palette
// and the pixel shape of the 4:3 screen, under a new name each time.
#pragma once

#include <string>

#include "host/files/png.h"

namespace host {

// The first name "quadshow-NNNN.png" in dir, counting from *next (which it moves past the
// name), that no file has yet.
std::string NextScreenshotName(const std::string& dir, int* next);

// Writes frame under the next free name in dir; returns "" and sets *path, or the reason.
std::string SaveScreenshot(const std::string& dir, const IndexedImage& frame, int* next,
                           std::string* path);

}  // namespace host
