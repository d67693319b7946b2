// lostool encode's image input (PNG, JPEG, GIF, BMP, PPM/PGM, told by content) on arbitrary
// bytes: it reads an image of the size it reports, or says in one line why it cannot.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/input_folder.h"
#include "tools/lostool/image_input.h"

using fuzz::Fail;
using fuzz::InputFolder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const InputFolder folder;
  const std::string path = folder.path() + "/input";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Fail("the input file cannot be written");
  if (size != 0 && std::fwrite(data, 1, size, f) != size) Fail("the input file cannot be written");
  std::fclose(f);

  lostool::RgbImage image;
  const std::string error = lostool::ReadImage(path, &image);
  if (!error.empty()) {
    if (error.find('\n') != std::string::npos) Fail("the error is more than one line");
    return 0;
  }
  if (image.width <= 0 || image.height <= 0) Fail("an image without pixels was read");
  if (image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
    Fail("the pixels do not match the size");
  }
  return 0;
}
