// The show's frames as one image of kitty's graphics protocol, sent at the frame's own
// 320 x 200 pixels and scaled by the terminal onto the picture's cells.
//
// Invariants: the image (id 1) is sent whole when drawn first or at a new place; after that
// only the bands of rows that changed are sent, each as the rectangle of its changed
// columns written into the image's frame (which the terminal shows at once). Every
// transmission is RGB compressed with zlib (the protocol's o=z), in chunks of at most 4096
// base64 characters. The image lies under text (z=-1), so that the status lines stand over
// it, and the cursor does not move for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/registers.h"

namespace host::terminal {

class KittyImage {
 public:
  static constexpr int kWidth = platform::vga::kFrameWidth;
  static constexpr int kHeight = platform::vga::kFrameHeight;
  static constexpr uint32_t kImageId = 1;
  static constexpr size_t kChunk = 4096;  // base64 characters a chunk, at most

  // The next Draw sends the whole image on cols x rows cells from cell (x, y) (0-based),
  // deleting what was shown.
  void Place(int x, int y, int cols, int rows);
  // Appends what the terminal needs to show frame (0x00RRGGBB); nothing when it did not change.
  void Draw(const uint32_t* frame, std::string* out);

 private:
  // Sends the rectangle (x, y, w, h) of frame, with the control keys before it.
  void Send(const uint32_t* frame, int x, int y, int w, int h, const std::string& keys, std::string* out);

  int x_ = 0, y_ = 0, cols_ = 0, rows_ = 0;
  bool whole_ = true;
  std::vector<uint32_t> previous_;
  std::vector<uint8_t> rgb_;
  std::vector<uint8_t> packed_;
};

}  // namespace host::terminal
