// Writers of the show's two picture formats.
//
// Invariants:
// - The PCX writer makes what the show's PCX loader draws as the picture: 8 bits, one plane,
//   the window 0,0 to width-1,height-1, runs that never cross the end of an image row, an
//   even number of bytes per line (odd widths get one padding byte of colour 0, stored as a
//   code of its own), and the 769-byte palette block (marker 12, 8-bit values that shift
//   back to the 6-bit ones exactly).
// - The text-header writer gives the header lines width-1 and height-1 with CR LF line ends,
//   the type line "P" (packed) or "R" (raw), the red, green and blue planes, then one byte
//   per pixel or colour and count pairs whose counts the loader's run counter reads back as
//   exactly the runs written.
#pragma once

#include <string>

#include "tools/lostool/picture.h"

namespace lostool {

std::string EncodePcx(const Picture& picture);
std::string EncodeTextImage(const Picture& picture, bool packed);

// The count byte that makes the loader's run counter cover `positions` (1 to 256) pixel
// positions: the first pair of an image counts one position less than a later one.
uint8_t PackedCount(int positions, bool first_pair);
// The positions a count byte covers, the inverse of PackedCount.
int PackedPositions(uint8_t count, bool first_pair);

}  // namespace lostool
