/*
 * Moves whole picture files between disk and memory, passing failures on as messages, and packs
 * 6-bit palette entries into display colours.
 */
#include "tools/lostool/picture.h"

#include "host/files/atomic_file.h"

#include <cerrno>
#include <cstring>

namespace lostool {

// Requires i from 0 to 255; colour 2, for example, takes entries 6, 7 and 8.
uint32_t PaletteXrgb(const Palette6& palette, int i) {
  return uint32_t{Dac6To8(palette[i * 3])} << 16 | uint32_t{Dac6To8(palette[i * 3 + 1])} << 8 |
         Dac6To8(palette[i * 3 + 2]);
}

std::string ReadPictureFile(const std::string& path, std::string* bytes, host::InputProblem* problem) {
  return host::ReadInputFile(path, kPictureLimit, bytes, problem);
}

// An empty message means success, so the reason for a failure is dropped here.
bool ReadWholeFile(const std::string& path, std::string* bytes) { return ReadPictureFile(path, bytes).empty(); }

std::string WriteWholeFile(const std::string& path, const std::string& bytes) {
  host::AtomicFile file;
  if (std::string error = file.Open(path); !error.empty()) return error;
  std::fwrite(bytes.data(), 1, bytes.size(), file.stream());
  return file.Commit();
}

}  // namespace lostool
