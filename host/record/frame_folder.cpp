#include "host/record/frame_folder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

// Seventy files a second of show: the fastest compression, which costs a fifth more bytes.
constexpr int kZlibLevel = 1;

}  // namespace

std::string FrameFolderRecorder::Open(const std::string& folder) {
  folder_ = folder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (!std::filesystem::is_directory(folder)) {
    return folder + ": cannot make the folder" + (error ? ": " + error.message() : "");
  }
  if (std::string e = list_.Open(folder + "/frames.txt"); !e.empty()) return e;
  image_.width = kFrameWidth;
  image_.height = kFrameHeight;
  image_.pixels.resize(kFrameWidth * kFrameHeight);
  image_.palette.resize(256);
  image_.pixels_per_unit_x = 6;
  image_.pixels_per_unit_y = 5;
  return "";
}

std::string FrameFolderRecorder::Frame(uint64_t t_ns, const FrameImage* frame_image) {
  const FrameImage& frame = *frame_image;
  std::memcpy(image_.pixels.data(), frame.pixels, image_.pixels.size());
  std::memcpy(image_.palette.data(), frame.palette, 256 * sizeof(uint32_t));
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", count_++);
  if (std::string error = WritePng(folder_ + "/" + name, image_, kZlibLevel); !error.empty()) return error;
  errno = 0;
  if (std::fprintf(list_.stream(), "%s %" PRIu64 ".%09" PRIu64 "\n", name, t_ns / 1000000000,
                   t_ns % 1000000000) < 0) {
    return list_.target() + ": " + (errno != 0 ? std::strerror(errno) : "write error");
  }
  return "";
}

std::string FrameFolderRecorder::Finish(uint64_t) { return list_.Commit(); }

}  // namespace host
