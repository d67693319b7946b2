/*
 * Sorts input files into the four places of kPlaces, tells by extension and leading bytes whether
 * each is an image or a picture file, and builds the set in memory. PlaceInputs runs first, and
 * the array it fills goes to MakePictureSet, which gathers kept files, makes the inputs in place
 * order and then assembles the result in that order. The order matters because a remapped place
 * takes its colours from places 0 and 1. PlaceInputs, RefusedInput and MakePictureSet return a
 * message, with "" for success; DescribeSources reads the finished MadeSet.
 */
#include "tools/lostool/picture_set.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "host/files/input_file.h"
#include "host/text/cp437.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/image_input.h"
#include "tools/lostool/inspect.h"
#include "tools/lostool/picture.h"
#include "tools/lostool/places.h"
#include "tools/lostool/render.h"

namespace lostool {
namespace {

// The file's name without folder and extension, in lower case: "Sinn.png" gives "sinn".
std::string Stem(const std::string& path) {
  // Only the last extension goes: "a.b.png" gives "a.b". The cast to unsigned char below matters
  // because tolower is undefined for negative values.
  std::string stem = std::filesystem::path(path).stem().string();
  for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return stem;
}

// Extensions are in lower case with their dot, as RefusedInput compares them; matching one entry
// of magic is enough.
struct ImageKind {
  const char* name;
  std::vector<const char*> extensions;
  std::vector<std::string> magic;
};
const std::vector<ImageKind>& ImageKinds() {
  static const std::vector<ImageKind> kinds = {
      {"PNG", {".png"}, {"\x89PNG"}},
      {"JPEG", {".jpg", ".jpeg", ".jpe", ".jfif"}, {"\xFF\xD8\xFF"}},
      {"GIF", {".gif"}, {"GIF8"}},
      {"BMP", {".bmp", ".dib"}, {"BM"}},
      {"PPM", {".ppm", ".pgm", ".pnm"}, {"P6", "P5"}},
  };
  return kinds;
}

// compare clips to the length of bytes, so a file shorter than the magic, even an empty one,
// simply does not match.
bool Begins(const std::string& bytes, const std::string& magic) { return bytes.compare(0, magic.size(), magic) == 0; }

// The result points into the static table, so it stays valid; null means that no magic matched.
const ImageKind* KindOfBytes(const std::string& bytes) {
  for (const ImageKind& k : ImageKinds()) {
    for (const std::string& m : k.magic) {
      if (Begins(bytes, m)) return &k;
    }
  }
  return nullptr;
}

// What the bytes are instead, for a refusal.
std::string WhatItIs(const std::string& bytes) {
  if (bytes.empty()) return "an empty file";
  if (const ImageKind* k = KindOfBytes(bytes)) return std::string("it holds a ") + k->name + " image";
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '4') {
    return "a PPM or PGM of text numbers: lostool reads the binary ones (P6, P5)";
  }
  std::string first = "it begins with the bytes";
  static const char kHex[] = "0123456789ABCDEF";
  // Shows at most four bytes: "hello" gives 68 65 6C 6C. The unsigned cast keeps c >> 4 within 0
  // to 15 for bytes above 127.
  for (size_t i = 0; i < std::min<size_t>(bytes.size(), 4); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    first += ' ';
    first += kHex[c >> 4];
    first += kHex[c & 15];
  }
  return first;
}

}  // namespace

// Looks at header and palette only, so a file whose pixel data ends early still passes.
bool IsPictureFile(const std::string& bytes) {
  if (DetectFormat(bytes) == Format::kPcx) {
    const PcxInfo p = ReadPcxInfo(bytes);
    return p.header_ok && p.has_palette_block;
  }
  const TextImageInfo t = ReadTextImageInfo(bytes);
  return !t.number_error && t.palette_complete;
}

// A known extension binds the file to that kind: PNG bytes in a.jpg are refused with "it holds a
// PNG image", though the same bytes under an unlisted extension pass.
std::string RefusedInput(const std::string& path, const std::string& bytes) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string name = host::PrintableText(path);
  for (const ImageKind& k : ImageKinds()) {
    if (std::find(k.extensions.begin(), k.extensions.end(), extension) == k.extensions.end()) continue;
    for (const std::string& m : k.magic) {
      if (Begins(bytes, m)) return "";
    }
    return name + ": not a " + k.name + " image (" + WhatItIs(bytes) + ")";
  }
  if (KindOfBytes(bytes) != nullptr || IsPictureFile(bytes)) return "";
  return name + ": neither an image lostool reads (PNG, JPEG, GIF, BMP, PPM) nor a picture file of the show (" +
         WhatItIs(bytes) + ")";
}

std::string PlaceInputs(const std::vector<std::string>& inputs, std::array<std::string, 4>* placed) {
  // Places filled before the call count too: two already placed and three inputs make five, which
  // is refused before *placed is touched.
  const size_t given = inputs.size() + static_cast<size_t>(std::count_if(
                                           placed->begin(), placed->end(), [](const std::string& p) { return !p.empty(); }));
  if (given > 4) {
    return std::to_string(given) + " pictures given: the show has four places (schutz, wirkungs, sinn, nutz)";
  }
  std::vector<std::string> unnamed;
  for (const std::string& input : inputs) {
    int place = -1;
    for (int i = 0; i < 4; ++i) {
      if (Stem(input) == Stem(kPlaces[i].file)) place = i;
    }
    if (place < 0) {
      unnamed.push_back(input);
    } else if (!(*placed)[place].empty()) {
      return host::PrintableText((*placed)[place]) + " and " + host::PrintableText(input) + " both name the place of " +
             kPlaces[place].file;
    } else {
      (*placed)[place] = input;
    }
  }
  // Unnamed inputs wait until every named one has its place: "a.png" followed by "schutz.png" puts
  // schutz.png in place 0 and a.png in place 1.
  for (const std::string& input : unnamed) {
    auto free = std::find(placed->begin(), placed->end(), std::string());
    *free = input;  // there is one: at most four inputs
  }
  return "";
}

std::string MakePictureSet(const std::array<std::string, 4>& placed, const std::vector<std::string>& folders,
                           bool with_kept, MadeSet* set) {
  *set = {};
  set->input = placed;
  // The places without an input first: the palette that sinn.los and nutz.los are remapped
  // onto may be a kept file's.
  platform::MemoryFiles kept;
  for (int i = 0; i < 4; ++i) {
    if (!placed[i].empty()) continue;
    for (const std::string& folder : folders) {
      platform::FileSystem files;
      files.SetDirectory(folder);
      const std::string path = files.Resolve(kPlaces[i].file);
      // The error_code overload reports failure without throwing, so a folder where the name is
      // missing or is a directory is passed over for the next.
      std::error_code error;
      if (path.empty() || !std::filesystem::is_regular_file(platform::host_files::PathOf(path), error)) continue;
      // Recorded even without with_kept, because DescribeSources names the folder in either case.
      set->folder[i] = folder;
      if (with_kept) {
        std::string bytes;
        if (std::string reason = ReadPictureFile(path, &bytes); !reason.empty()) return host::PrintableText(reason);
        kept.emplace_back(kPlaces[i].file, std::move(bytes));
      }
      break;
    }
  }
  const std::string first_folder = folders.empty() ? "" : folders[0];
  std::array<std::string, 4> made;
  std::array<bool, 4> has{};
  for (int i = 0; i < 4; ++i) {
    if (placed[i].empty()) continue;
    const std::string& input = placed[i];
    std::string bytes;
    // The larger image limit applies here, since the kind is not known until the bytes are read;
    // picture files meet their own limit below.
    if (std::string error = host::ReadInputFile(input, kImageLimit, &bytes); !error.empty()) {
      return host::PrintableText(error);
    }
    if (std::string refused = RefusedInput(input, bytes); !refused.empty()) return refused;
    has[i] = true;
    if (KindOfBytes(bytes) == nullptr) {
      // A picture file: the show's loader takes it as it is.
      if (bytes.size() > kPictureLimit) return host::PrintableText(input) + ": too large for a picture file";
      made[i] = std::move(bytes);
      continue;
    }
    RgbImage image;
    if (std::string error = DecodeImage(host::PrintableText(input), bytes, &image); !error.empty()) return error;
    bytes = {};
    // As `lostool encode --palette-from` takes it: the DAC after the show's first two picture
    // points, of the set as made so far over the kept files and the first folder.
    platform::MemoryFiles so_far = kept;
    // Kept files cover only places without an input, so no name occurs twice. While place 0 or 1
    // is being made its own entry is still empty, which does not matter because neither is
    // remapped and so_far goes unread.
    for (int k = 0; k < 2; ++k) {
      if (has[k]) so_far.emplace_back(kPlaces[k].file, made[k]);
    }
    if (std::string error = MakePlacePicture(i, image, so_far, first_folder, &made[i]); !error.empty()) {
      return host::PrintableText(input) + ": " + error;
    }
  }
  // Going in place order means set->files already holds places 0 and 1 when a remapped place asks
  // for the palette in force.
  for (int i = 0; i < 4; ++i) {
    if (has[i]) {
      set->files.emplace_back(kPlaces[i].file, std::move(made[i]));
      continue;
    }
    // Without with_kept this list is empty, so the set then holds only made pictures and nothing
    // is recoloured.
    for (auto& [file, bytes] : kept) {
      if (file != kPlaces[i].file) continue;
      // Only a new picture in place 1 leads here; a new one in place 0 alone leaves kept files as
      // they are. If Recoloured gives "", the kept bytes go in unchanged and the flag stays false.
      if (has[kPaletteSource] && kPlaces[i].remapped) {
        // Its pixels as its own palette shows them, onto the palette now in force.
        if (std::string again = Recoloured(i, bytes, PaletteInForce(set->files, first_folder)); !again.empty()) {
          bytes = std::move(again);
          set->recoloured[i] = true;
        }
      }
      set->files.emplace_back(file, std::move(bytes));
    }
  }
  return "";
}

// The bundled folder is matched by its exact text, so another spelling of the same path is
// described as "the one in" that folder. An empty bundled matches nothing.
std::vector<std::string> DescribeSources(const MadeSet& set, const std::string& bundled) {
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) {
    const std::string place = std::string(kPlaces[i].file) + ": ";
    if (!set.input[i].empty()) {
      lines.push_back(place + "made from " + host::PrintableText(set.input[i]));
    } else if (set.folder[i].empty()) {
      lines.push_back(place + "no image given, and no folder holds one");
    } else {
      std::string line = place + (!bundled.empty() && set.folder[i] == bundled
                                      ? std::string("the bundled one")
                                      : "the one in " + host::PrintableText(set.folder[i]));
      if (set.recoloured[i]) line += ", in the colours of the new wirkungs.los";
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace lostool
