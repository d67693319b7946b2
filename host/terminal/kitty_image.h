// The show's frames as one image of kitty's graphics protocol: in the plain look at the
// frame's own 320 x 200 pixels, scaled by the terminal onto the picture's cells; in the crt
// look the look's picture at the cells' size in device pixels, which the terminal shows one
// for one (host/render/look.h).
//
// Invariants: the image (id 1) is sent whole when drawn first or at a new place; after that
// only the bands of rows that changed are sent, each as the rectangle of its changed
// columns written into the image's frame (which the terminal shows at once). Every
// transmission is RGB compressed with zlib (the protocol's o=z), in chunks of at most 4096
// base64 characters; an edit of the frame is always one chunk, a band that needs more sent
// as pieces of its rows that each fit one, since kitty 0.26 (Debian 12's) takes the chunks
// after an edit's first for a new image of the edit's size, shown stretched over the cells. The image lies under text (z=-2), and under
// the black image that the status lines stand on (kStatusBacking, z=-1), so that they stand
// over it opaque, as they do over a sixel image: kitty draws any image of a negative z over
// the cells' backgrounds, and one below -1073741824 under the window's own. The cursor
// does not move for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vga/registers.h"

namespace host::terminal {

class KittyImage {
 public:
  // The image's z: under the status lines' backing.
  static constexpr int kZ = -2;
  // What the status lines stand on, over the image: one black pixel (image 2), sent anew
  // with kStatusBackings (the ones before gone), then stretched over cells columns of one
  // row at the cursor by StatusBacking.
  static constexpr const char* kStatusBackings = "\x1b_Ga=d,d=I,i=2,q=2\x1b\\\x1b_Ga=t,i=2,f=24,s=1,v=1,q=2;AAAA\x1b\\";
  static std::string StatusBacking(int placement, int cells) {
    return "\x1b_Ga=p,i=2,p=" + std::to_string(placement) + ",c=" + std::to_string(cells) + ",r=1,C=1,z=-1,q=2\x1b\\";
  }
  static constexpr int kWidth = platform::vga::kFrameWidth;
  static constexpr int kHeight = platform::vga::kFrameHeight;
  static constexpr uint32_t kImageId = 1;
  static constexpr size_t kChunk = 4096;  // base64 characters a chunk, at most
  static constexpr int kAllRows = 1 << 30;

  // The next Draw sends the whole image, of width x height pixels, on cols x rows cells from
  // cell (x, y) (0-based), deleting what was shown.
  void Place(int x, int y, int cols, int rows, int width = kWidth, int height = kHeight);
  // Appends what the terminal needs to show frame (width x height pixels 0x00RRGGBB); nothing
  // when it did not change. Only the rows [first_row, end_row) may differ from the frame
  // drawn before (the rows a CrtPicture rendered); the others are not compared.
  void Draw(const uint32_t* frame, std::string* out, int first_row = 0, int end_row = kAllRows);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  static constexpr size_t kChunkBytes = kChunk / 4 * 3;  // a chunk's bytes before base64

  // Packs the rectangle (x, y, w, h) of frame into packed_: RGB, compressed; its size.
  size_t Pack(const uint32_t* frame, int x, int y, int w, int h);
  // Sends the packed_size bytes of packed_ in chunks, with the control keys before them.
  void Transmit(const std::string& keys, size_t packed_size, std::string* out);
  // Writes the rectangle (x, y, w, h) of frame into the image shown, in edits of one chunk.
  void Edit(const uint32_t* frame, int x, int y, int w, int h, std::string* out);

  int x_ = 0, y_ = 0, cols_ = 0, rows_ = 0;
  int width_ = kWidth, height_ = kHeight;
  bool whole_ = true;
  std::vector<uint32_t> previous_;
  std::vector<uint8_t> rgb_;
  std::vector<uint8_t> packed_;
};

}  // namespace host::terminal
