/*
 * Turns up to four files into a picture set in memory, in two steps: PlaceInputs settles which
 * input takes which place, then MakePictureSet fills the places in order. An image is decoded and
 * encoded in the format of its place, while other bytes go in unchanged. The order matters,
 * because the remapped places need the palette that an earlier entry leaves in the DAC when
 * RenderFile loads it. Both functions report failure as a non-empty string.
 */
#include "tools/lostool/picture_set.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/files/input_file.h"
#include "platform/machine.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/image_input.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/picture.h"
#include "tools/lostool/render.h"

namespace lostool {
namespace {

struct Place {
  const char* file;
  Format format;
  bool packed;
  bool remapped;  // onto the palette of wirkungs.los
};
constexpr Place kPlaces[4] = {{"schutz.los", Format::kText, true, false},
                              {"wirkungs.los", Format::kPcx, false, false},
                              {"sinn.los", Format::kText, false, true},
                              {"nutz.los", Format::kPcx, false, true}};
// Must stand before the remapped places in kPlaces, since MakePictureSet looks for it among the
// entries it has already made.
constexpr int kPaletteSource = 1;

// The file's name without folder and extension, in lower case: "Sinn.png" gives "sinn".
std::string Stem(const std::string& path) {
  std::string stem = std::filesystem::path(path).stem().string();
  // The inner cast is needed because tolower is undefined for negative values other than EOF,
  // which a plain char may hold.
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return stem;
}

}  // namespace

std::string PlaceInputs(const std::vector<std::string>& inputs, std::array<std::string, 4>* placed) {
  placed->fill("");
  if (inputs.size() > 4) {
    return std::to_string(inputs.size()) + " pictures given: the show has four places (schutz, wirkungs, sinn, nutz)";
  }
  // Named inputs are settled first, so that an unnamed one listed earlier cannot take their place:
  // a.png and schutz.png give schutz.png place 0 and a.png place 1.
  std::vector<std::string> unnamed;
  for (const std::string& input : inputs) {
    int place = -1;
    for (int i = 0; i < 4; ++i) {
      if (Stem(input) == Stem(kPlaces[i].file)) place = i;
    }
    if (place < 0) {
      unnamed.push_back(input);
    } else if (!(*placed)[place].empty()) {
      return (*placed)[place] + " and " + input + " both name the place of " + kPlaces[place].file;
    } else {
      (*placed)[place] = input;
    }
  }
  for (const std::string& input : unnamed) {
    auto free = std::find(placed->begin(), placed->end(), std::string());
    *free = input;  // there is one: at most four inputs
  }
  return "";
}

std::string MakePictureSet(const std::array<std::string, 4>& placed, const std::string& rest,
                           platform::MemoryFiles* set) {
  set->clear();
  for (int i = 0; i < 4; ++i) {
    const Place& place = kPlaces[i];
    std::string bytes;
    if (placed[i].empty()) {
      // With neither an input nor rest the place is left out, so the set may hold fewer than four
      // files.
      if (rest.empty()) continue;
      const std::string path = rest + "/" + place.file;
      if (std::string error = ReadPictureFile(path, &bytes); !error.empty()) return error;
      set->emplace_back(place.file, std::move(bytes));
      continue;
    }
    const std::string& input = placed[i];
    if (std::string error = host::ReadInputFile(input, kImageLimit, &bytes); !error.empty()) return error;
    if (!IsImage(bytes)) {
      // A picture file: the show's loader takes it as it is.
      if (bytes.size() > kPictureLimit) return input + ": not an image lostool reads, and too large for a picture file";
      set->emplace_back(place.file, std::move(bytes));
      continue;
    }
    RgbImage image;
    if (std::string error = DecodeImage(input, bytes, &image); !error.empty()) return error;
    EncodeRequest request;
    request.format = place.format;
    request.packed = place.packed;
    // Declared outside the branch because request.palette points into it until EncodeImage
    // returns.
    RenderResult source;
    if (place.remapped) {
      // As `lostool encode --palette-from wirkungs.los` takes it: the DAC after its load.
      RenderRequest render;
      const bool made = std::any_of(set->begin(), set->end(),
                                    [](const auto& f) { return f.first == kPlaces[kPaletteSource].file; });
      // With no input and no rest, the bare name makes RenderFile look in the current folder.
      render.path = made || rest.empty() ? kPlaces[kPaletteSource].file : rest + "/" + kPlaces[kPaletteSource].file;
      render.memory = made ? set : nullptr;
      // This resets platform::pc, so nothing a caller left on that machine survives.
      source = RenderFile(platform::pc, render);
      if (!source.refused.empty() || source.status != 0) {
        return input + ": the palette of wirkungs.los, onto which it is remapped, does not load (" +
               (source.refused.empty() ? source.error_line : source.refused) + ")";
      }
      request.palette = &source.dac;
    }
    std::string encoded;
    if (std::string error = EncodeImage(image, request, &encoded); !error.empty()) return input + ": " + error;
    set->emplace_back(place.file, std::move(encoded));
  }
  return "";
}

}  // namespace lostool
