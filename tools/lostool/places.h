// The show's four picture places and how a picture is made for each from an image, shared by
// `lostool make-set` and the page, which decodes images itself.
//
// Invariants:
// - The places are the show's, in its order: schutz.los (text header, packed) and
//   wirkungs.los (PCX) with colours of their own, since the show loads their palettes;
//   sinn.los (text header) and nutz.los (PCX) remapped onto the palette in force when they
//   are shown, the one that the set's schutz.los and wirkungs.los leave, loaded as the show
//   loads them.
// - Each works on a machine of its own, so a show may play on the show's PC meanwhile.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "tools/lostool/image_input.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/picture.h"

namespace lostool {

struct Place {
  const char* file;
  Format format;
  bool packed;
  bool remapped;  // onto the palette in force once wirkungs.los is loaded
};
inline constexpr std::array<Place, 4> kPlaces = {{{"schutz.los", Format::kText, true, false},
                                                  {"wirkungs.los", Format::kPcx, false, false},
                                                  {"sinn.los", Format::kText, false, true},
                                                  {"nutz.los", Format::kPcx, false, true}}};
inline constexpr int kPaletteSource = 1;

// The place of a picture's file name ("sinn.los"), or -1.
int PlaceNamed(std::string_view file);

// The palette in force once the set's first two pictures are loaded as the show loads them:
// those of made, else folder's own. Where either fails to load the show ends there and never
// shows the remapped pictures; the palette is then whatever was loaded.
Palette6 PaletteInForce(const platform::MemoryFiles& made, const std::string& folder);

// The picture of place i made from an image as `lostool encode` makes it for that place,
// the remapped places onto PaletteInForce(made, folder): "" or the reason, into *bytes.
std::string MakePlacePicture(int place, const RgbImage& image, const platform::MemoryFiles& made,
                             const std::string& folder, std::string* bytes);

// A picture file of place i drawn with its own palette and made again onto palette, as a
// kept sinn.los or nutz.los is when wirkungs.los is made anew; "" when it does not load.
std::string Recoloured(int place, const std::string& bytes, const Palette6& palette);

}  // namespace lostool
