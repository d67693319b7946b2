/*
 * Turns a truecolour text screen into palette indices, numbered in order of first appearance, and
 * maps output positions to source positions for scaling.
 */
#include <algorithm>
#include <cstring>

#include "host/record/recorder.h"

namespace host {

void IndexTextScreen(const uint32_t* xrgb, uint8_t* pixels, uint32_t* palette) {
  std::fill(palette, palette + 256, 0u);
  int used = 0;
  uint32_t last = 0;
  uint8_t last_index = 0;
  bool any = false;
  for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
    const uint32_t c = xrgb[i] & 0xFFFFFF;
    // Runs of one colour skip the palette search. Without any, a black first pixel would match the
    // initial last and never enter the palette.
    if (!any || c != last) {
      int k = 0;
      while (k < used && palette[k] != c) ++k;
      if (k == used) {
        if (used < 256) {
          palette[used++] = c;
        } else {
          k = 0;  // more than a text screen can show: the first colour stands in
        }
      }
      last = c;
      last_index = static_cast<uint8_t>(k);
      any = true;
    }
    pixels[i] = last_index;
  }
}

std::vector<int> NearestIndices(int size, int out) {
  std::vector<int> map(static_cast<size_t>(std::max(out, 0)));
  // Rounds down, so the map never decreases: size 640 and out 320 give 0, 2, 4 and so on.
  for (int i = 0; i < out; ++i) map[i] = static_cast<int>(int64_t{i} * size / out);
  return map;
}

}  // namespace host
