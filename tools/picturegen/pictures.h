// The four bundled pictures of the show.
//
// Invariants:
// - wirkungs.los, sinn.los and nutz.los share one palette, since the show shows the last two
//   with the palette that wirkungs.los loads. In it colour 120 (the counter's digits, a
//   bright cream) is bright and colour 220 (its unlit segments and the messages, a dim plum)
//   dim, the unlit colour's luminance at most 40 % of the lit one's, so the number reads
//   over its "888"; both stand out from the dark places where the show draws them.
// - wirkungs.los keeps to the cool half of that palette (1 to 118) and the greys, nutz.los to
//   the warm half (122 to 239), black and the greys, so that nearly every pixel of the two
//   differs by more than one index and the column blend finishes without a key.
// - The attract loop's source strip (sinn.los x 0 to 119, y 94 to 160) is a dark panel whose
//   top row is a dark gradient (the messages are drawn over copies of it), with a wave in
//   rows 94 to 110 and a row of lights in rows 120 to 136 (the two pictures of the beat).
// - schutz.los has a palette of its own.
#pragma once

#include <string>

#include "tools/lostool/picture.h"

namespace picturegen {

lostool::Palette6 SharedPalette();
lostool::Picture Schutz();
lostool::Picture Wirkungs();
lostool::Picture Sinn();
lostool::Picture Nutz();

// Writes schutz.los (text header, packed), wirkungs.los (PCX), sinn.los (text header, raw)
// and nutz.los (PCX) into the directory; returns an error message, or "" on success.
std::string WritePictureSet(const std::string& directory);

}  // namespace picturegen
