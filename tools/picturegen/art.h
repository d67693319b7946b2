// Drawing tools for the bundled pictures: palette ramps, ordered dithering, and big letters
// drawn from a stroke font of our own with a bevel, an outline and a shadow.
//
// Invariants:
// - Everything is computed from code: no image, font or data from elsewhere.
// - The same calls give the same pixels, bit for bit (no randomness, no clock).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "tools/lostool/picture.h"

namespace picturegen {

using lostool::Palette6;
using lostool::Picture;

struct Rgb6 {
  int r = 0, g = 0, b = 0;
};

// A palette stop: colour index and 6-bit colour; entries between stops are interpolated.
struct Stop {
  int index;
  Rgb6 colour;
};
void Ramp(Palette6* palette, std::initializer_list<Stop> stops);

// A value 0..1 turned into one of `count` indices from `first`, with a 4 x 4 ordered dither
// between neighbours so that smooth values make smooth pictures.
uint8_t Dither(double v, int first, int count, int x, int y);

Picture BlankPicture(const Palette6& palette, uint8_t fill = 0);

// Big letters. The word is laid out to fit the box (x0, y0)-(x1, y1), centred.
struct LetterStyle {
  int face_first = 241;  // the ramp that shades the letters' faces, dark to light
  int face_count = 15;
  uint8_t outline = 240;
  // What a pixel under the shadow becomes, given the colour there.
  std::function<uint8_t(uint8_t)> shadow = [](uint8_t) -> uint8_t { return 240; };
  int shadow_dx = 3, shadow_dy = 3;
  double weight = 0.62;  // half the stroke width, in font units (a letter is 6 units tall)
};
void DrawWord(Picture* picture, std::string_view word, int x0, int y0, int x1, int y1,
              const LetterStyle& style);

}  // namespace picturegen
