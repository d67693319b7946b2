// A picture set made of one's own images: each image made into the picture of its place as
// `lostool encode` makes it, the places that no image takes keeping the files of another set.
//
// Invariants:
// - The places are the show's, in its order: schutz.los (text header, packed) and
//   wirkungs.los (PCX) with colours of their own, since the show loads their palettes;
//   sinn.los (text header) and nutz.los (PCX) remapped onto the palette that wirkungs.los
//   loads, the one in force when they are shown.
// - An input whose name, without its extension, is a picture's (Sinn.png, nutz.los) takes
//   that place; the others take the free places in the show's order.
// - An input that is an image is encoded; any other file is taken as a picture file as it
//   is, for the check to judge as the show would.
// - Nothing is written: the set is made in memory.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace lostool {

// The four places' inputs ("" for a place that none takes); "" or why they do not fit
// (more than four, two for one place).
std::string PlaceInputs(const std::vector<std::string>& inputs, std::array<std::string, 4>* placed);

// The set made of the placed inputs, the other places from the same files of rest (a
// folder, "" for none), as the four files in the show's order; "" or the reason it could
// not be made, naming the file.
std::string MakePictureSet(const std::array<std::string, 4>& placed, const std::string& rest,
                           platform::MemoryFiles* set);

}  // namespace lostool
