#include "host/files/dump.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/files/atomic_file.h"
#include "platform/host_files.h"

namespace host {

namespace fs = std::filesystem;

std::string PrepareDumpFolder(const std::string& dir, std::string* made) {
  made->clear();
  int errno_value = 0;
  const platform::host_files::Kind kind = platform::host_files::KindOf(dir, &errno_value);
  if (kind == platform::host_files::Kind::kMissing) {
    if (errno_value != ENOENT) return dir + ": " + std::strerror(errno_value);
    std::error_code error;
    const fs::path path = fs::absolute(platform::host_files::PathOf(dir), error).lexically_normal();
    fs::path outermost = path;
    while (outermost.has_relative_path() && !fs::exists(fs::symlink_status(outermost.parent_path(), error))) {
      outermost = outermost.parent_path();
    }
    fs::create_directories(platform::host_files::PathOf(dir), error);
    if (error) return dir + ": cannot make the folder: " + error.message();
    *made = platform::host_files::Utf8Of(outermost);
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

void RemoveMadeFolders(const std::string& dir, const std::string& made) {
  if (made.empty()) return;
  std::error_code error;
  const fs::path outermost = platform::host_files::PathOf(made);
  for (fs::path path = fs::absolute(platform::host_files::PathOf(dir), error).lexically_normal();
       !error && path.has_relative_path(); path = path.parent_path()) {
    // A trailing "/" leaves an empty last part.
    if (path.has_filename() && !fs::remove(path, error)) break;
    if (path == outermost) break;
  }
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
