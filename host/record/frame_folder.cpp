/*
 * Records a run as a folder of numbered PNG files and a list of their times. Open sizes the output
 * and starts the folder and the list inside it. Frame then writes one picture, either scaled up as
 * palette indices or rendered in the crt look, and adds its line to the list; Finish commits the
 * list and then the folder. The files are written under a temporary path, so errors that begin
 * with that path are reworded to name the target.
 */
#include "host/record/frame_folder.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <algorithm>

namespace host {
namespace {

// Seventy files a second of show: the fastest compression, which costs a fifth more bytes.
constexpr int kZlibLevel = 1;

// What a recording of frames holds: frames.txt and frame-NNNNNN.png.
bool OfARecording(const std::string& name) {
  if (name == "frames.txt") return true;
  // Sixteen characters are the prefix's 6, the suffix's 4 and at least 6 digits; a seventh digit,
  // as from frame 1000000 on, passes too.
  if (!name.starts_with("frame-") || !name.ends_with(".png") || name.size() < 16) return false;
  return std::all_of(name.begin() + 6, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string FrameFolderRecorder::AsTarget(const std::string& error) const {
  const std::string& temporary = made_.temporary_path();
  if (!temporary.empty() && error.starts_with(temporary)) {
    // "frames/" names the folder as "frames" does: its files are "frames/frame-000120.png".
    std::string folder = folder_;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + error.substr(temporary.size());
  }
  return error;
}

std::string FrameFolderRecorder::Open(const std::string& folder, Look look, int scale) {
  folder_ = folder;
  crt_ = look == Look::kCrt;
  width_ = crt_ ? kFrameWidth * 5 * scale : kScreenWidth * scale;
  height_ = crt_ ? kFrameHeight * 6 * scale : kScreenHeight * scale;
  // The folder comes first, since the list is opened at its temporary path.
  if (std::string e = made_.Open(folder, OfARecording); !e.empty()) return e;
  if (std::string e = list_.Open(made_.temporary_path() + "/frames.txt"); !e.empty()) return AsTarget(e);
  image_.width = width_;
  image_.height = height_;
  image_.pixels.resize(static_cast<size_t>(image_.width) * image_.height);
  image_.palette.resize(256);
  // More pixels to a unit across than down makes each pixel 5/6 as wide as it is high.
  image_.pixels_per_unit_x = 6;
  image_.pixels_per_unit_y = 5;
  return "";
}

std::string FrameFolderRecorder::Frame(uint64_t t_ns, const FrameImage* frame_image) {
  const FrameImage& frame = *frame_image;
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", count_++);
  const std::string path = made_.temporary_path() + "/" + name;
  std::string error;
  if (crt_) {
    crt_picture_.RenderIndexed(frame.pixels, frame.palette, frame.width, frame.height, width_, height_);
    error = WriteRgbPng(path, crt_picture_.pixels(), width_, height_, kZlibLevel);
  } else {
    // Each pixel a block of the same index: 2N x 2N of the graphics, N x N of the text.
    const int fx = width_ / frame.width, fy = height_ / frame.height;
    uint8_t* out = image_.pixels.data();
    for (int y = 0; y < frame.height; ++y) {
      uint8_t* row = out;
      for (const uint8_t *p = frame.pixels + static_cast<size_t>(y) * frame.width, *end = p + frame.width; p < end; ++p) {
        std::memset(out, *p, fx);
        out += fx;
      }
      // The first of the fy rows is already built; the other fy - 1 are copies of it, which leaves
      // out at the start of the next block.
      for (int k = 1; k < fy; ++k, out += width_) std::memcpy(out, row, width_);
    }
    std::memcpy(image_.palette.data(), frame.palette, 256 * sizeof(uint32_t));
    error = WritePng(path, image_, kZlibLevel);
  }
  // The list gets its line only after the picture is written, so it does not name a frame that
  // failed.
  if (!error.empty()) return AsTarget(error);
  errno = 0;
  if (std::fprintf(list_.stream(), "%s %" PRIu64 ".%09" PRIu64 "\n", name, t_ns / 1000000000,
                   t_ns % 1000000000) < 0) {
    return AsTarget(list_.target() + ": " + (errno != 0 ? std::strerror(errno) : "write error"));
  }
  return "";
}

std::string FrameFolderRecorder::Finish(uint64_t) {
  // The list is committed while its folder is still at the temporary path; the folder's commit
  // then puts the whole in place.
  if (std::string error = list_.Commit(); !error.empty()) return AsTarget(error);
  return made_.Commit();
}

}  // namespace host
