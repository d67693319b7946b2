// Pictures of the emulated PC's video memory.
#pragma once

#include <string>

#include "host/png.h"
#include "platform/machine.h"

namespace host {

constexpr int kVirtualWidth = 640;
constexpr int kVirtualHeight = 409;

// The whole 640 x 409 virtual screen as the planes hold it, with the DAC palette.
IndexedImage VirtualScreenImage(const platform::Machine& m);

}  // namespace host
