#include "host/files/dump.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/files/atomic_file.h"
#include "platform/host_files.h"

namespace host {

std::string PrepareDumpFolder(const std::string& dir) {
  int errno_value = 0;
  const platform::host_files::Kind kind = platform::host_files::KindOf(dir, &errno_value);
  if (kind == platform::host_files::Kind::kMissing) {
    if (errno_value != ENOENT) return dir + ": " + std::strerror(errno_value);
    std::error_code error;
    std::filesystem::create_directories(platform::host_files::PathOf(dir), error);
    if (error) return dir + ": cannot make the folder: " + error.message();
  } else if (kind != platform::host_files::Kind::kDirectory) {
    return dir + ": not a folder";
  }
  // A file made and removed at once: the folder takes the dumps, or the run does not begin.
  AtomicFile probe;
  if (std::string error = probe.Open(dir + "/pictures.png"); !error.empty()) {
    return dir + ": cannot write in it: " + error.substr(error.rfind(": ") + 2);
  }
  probe.Abandon();
  return "";
}

IndexedImage VirtualScreenImage(const platform::Machine& m) {
  IndexedImage image;
  image.width = kVirtualWidth;
  image.height = kVirtualHeight;
  image.pixels.resize(kVirtualWidth * kVirtualHeight);
  // Pixel (x, y) is plane x mod 4 at offset y x 160 + x div 4; the interleaved memory holds
  // the groups in that order already.
  const auto& mem = m.vga.Memory();
  std::copy(mem.begin(), mem.begin() + image.pixels.size(), image.pixels.begin());
  image.palette.assign(m.vga.dac.xrgb.begin(), m.vga.dac.xrgb.end());
  return image;
}

}  // namespace host
