// LoadTextImage on arbitrary bytes.
#include "fuzz/loader_input.h"

// A ProgramEnd thrown by the load is caught in LoadInput, so 0 is returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadInput(data, size, [](const char* name, fuzz::Corner at) {
    screen::Screen.LoadTextImage(name, at.x, at.y);
  });
  return 0;
}
