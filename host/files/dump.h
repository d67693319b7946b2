// Pictures of the emulated PC's video memory.
#pragma once

#include <string>

#include "host/files/png.h"
#include "platform/machine.h"

namespace host {

constexpr int kVirtualWidth = 640;
constexpr int kVirtualHeight = 409;

// Makes the dump folder when it is missing and proves that files can be made in it:
// "" or a one-line reason. *made: the outermost folder it made ("" when dir was there), for
// RemoveMadeFolders when the run is refused after all.
std::string PrepareDumpFolder(const std::string& dir, std::string* made);
// Removes the folders from dir up to made, each only while it is empty.
void RemoveMadeFolders(const std::string& dir, const std::string& made);

// The whole 640 x 409 virtual screen as the planes hold it, with the DAC palette.
IndexedImage VirtualScreenImage(const platform::Machine& m);

}  // namespace host
