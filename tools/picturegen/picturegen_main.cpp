// picturegen: draws the four bundled pictures and writes them into a folder.
#include <cstdio>
#include <filesystem>

#include "host/run/message.h"
#include "tools/picturegen/pictures.h"

// Creates the folder before the pictures are written, and stops at the first failure with a
// nonzero status.
int main(int argc, char** argv) {
  // A leading dash means an option, so "-h" prints the usage instead of creating a folder.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: picturegen DIR  (writes schutz.los, wirkungs.los, sinn.los and nutz.los)\n");
    return 64;
  }
  std::error_code made;
  // An existing folder is no error.
  std::filesystem::create_directories(argv[1], made);
  if (made) {
    host::WriteMessage("picturegen: " + std::string(argv[1]) + ": " + made.message());
    return 1;
  }
  const std::string error = picturegen::WritePictureSet(argv[1]);
  if (!error.empty()) {
    host::WriteMessage("picturegen: " + error);
    return 1;
  }
  return 0;
}
