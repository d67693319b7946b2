// The frame folder recorder: every emulated frame as an indexed PNG (frame-000000.png, ...)
// of 640N x 400N pixels (each graphics pixel 2N x 2N, each of the text screen's N x N) with
// the frame's colours as palette and a pHYs chunk for the display's 5:6 pixel shape, and
// frames.txt with one line per frame: its file name and its virtual time in seconds. In the
// crt look each frame is the look's truecolour picture at 1600N x 1200N (each graphics pixel
// 5N x 6N), the size the look is made for.
// The folder is made whole or not at all: written beside its target and put in its place
// when the recording is complete, replacing an earlier recording of frames there; a folder
// that holds anything else is refused.
#pragma once

#include <cstdint>
#include <string>

#include "host/files/atomic_file.h"
#include "host/files/atomic_folder.h"
#include "host/files/png.h"
#include "host/record/recorder.h"

namespace host {

class FrameFolderRecorder final : public Recorder {
 public:
  std::string Open(const std::string& folder, Look look = Look::kPlain, int scale = 1);
  std::string Frame(uint64_t t_ns, const FrameImage* frame) override;
  std::string Finish(uint64_t end_ns) override;
  std::string Name() const override { return folder_; }

 private:
  // An error about a file in the temporary folder, named as the file in the target.
  std::string AsTarget(const std::string& error) const;

  std::string folder_;
  AtomicFolder made_;
  AtomicFile list_;
  IndexedImage image_;
  bool crt_ = false;
  int width_ = 0, height_ = 0;
  CrtPicture crt_picture_;
  uint64_t count_ = 0;
};

}  // namespace host
