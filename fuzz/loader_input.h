// One fuzz input as a picture file: written to a private folder, then loaded by the show's
// own loader on a freshly reset machine in the virtual-screen mode. A run-time error stop
// is an ordinary outcome; everything else must return.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/input_folder.h"
#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace fuzz {

struct Corner {
  uint16_t x, y;
};

// Where the picture goes, chosen by the input's length so that each corpus entry keeps its
// place: the show's quadrant corners, the clipping area's far corner, and above and left of
// the screen (negative as signed coordinates).
inline Corner CornerFor(size_t size) {
  constexpr Corner kCorners[] = {{320, 200}, {0, 0}, {600, 390}, {65000, 65500}};
  return kCorners[size % 4];
}

template <typename LoadFn>
void LoadInput(const uint8_t* data, size_t size, LoadFn load) {
  static const InputFolder input_folder;
  const std::string& folder = input_folder.path();
  const std::string path = folder + "/input.los";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("the input file cannot be written");
  if (size != 0 && std::fwrite(data, 1, size, f) != size) Fail("the input file cannot be written");
  std::fclose(f);

  platform::Machine::Settings settings;
  settings.profile = platform::FindProfile("fast");
  settings.directory = folder;
  platform::pc.Reset(settings);
  screen::Screen.Reset();
  screen::Screen.Init(640);
  try {
    load("input.los", CornerFor(size));
  } catch (const platform::ProgramEnd&) {
  }
  if (platform::pc.files().OpenCount() != 0) Fail("the loader left its file open");
}

}  // namespace fuzz
