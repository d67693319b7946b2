// Pictures of the user's own on the page: the images the user gives the page (decoded by the
// browser), made into the show's picture set by lostool's own place making, as `lostool
// make-set` makes them, and the set checked as `lostool check` checks it. page.js calls these
// while the show may be playing.
#include <emscripten.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "tools/lostool/check.h"
#include "tools/lostool/picture.h"
#include "tools/lostool/places.h"

namespace {

// The bundled set with the user's files in their places.
constexpr const char* kBundledDir = "/pictures";
constexpr const char* kOwnDir = "/own";

// The machine that the user's set is checked on: one of its own, since the show may be
// running on the show's PC.
platform::Machine& PictureMachine() {
  static platform::Machine machine;
  return machine;
}

}  // namespace

extern "C" {

// Makes the folder of the user's pictures anew, with the bundled pictures in it.
EMSCRIPTEN_KEEPALIVE void quadshow_own_begin() {
  std::error_code ignored;
  std::filesystem::remove_all(kOwnDir, ignored);
  std::filesystem::create_directories(kOwnDir, ignored);
  for (const lostool::Place& p : lostool::kPlaces) {
    std::filesystem::copy_file(std::string(kBundledDir) + "/" + p.file, std::string(kOwnDir) + "/" + p.file, ignored);
  }
}

// Makes picture `name` of the user's set from rgba (width x height, already laid over
// black) as `lostool make-set` makes it; returns "" or the reason it failed. wirkungs.los
// comes first: the pictures after it are remapped onto the palette it leaves, and the
// bundled sinn.los and nutz.los are made again from their own colours onto it, as make-set
// does with the pictures it keeps. It may be called while the show plays.
EMSCRIPTEN_KEEPALIVE const char* quadshow_own_encode(const char* name, const uint8_t* rgba, int width, int height) {
  static std::string error;
  error.clear();
  const int place = lostool::PlaceNamed(name);
  if (place < 0 || width <= 0 || height <= 0) {
    error = std::string(name) + ": not a picture of the show";
    return error.c_str();
  }
  lostool::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < image.rgb.size() / 3; ++i) {
    for (int c = 0; c < 3; ++c) image.rgb[i * 3 + c] = rgba[i * 4 + c];
  }
  std::string bytes;
  error = lostool::MakePlacePicture(place, image, {}, kOwnDir, &bytes);
  if (error.empty()) error = lostool::WriteWholeFile(std::string(kOwnDir) + "/" + name, bytes);
  if (!error.empty() || place != lostool::kPaletteSource) return error.c_str();
  const lostool::Palette6 palette = lostool::PaletteInForce({}, kOwnDir);
  for (int kept = 0; kept < 4; ++kept) {
    if (!lostool::kPlaces[kept].remapped) continue;
    const std::string path = std::string(kOwnDir) + "/" + lostool::kPlaces[kept].file;
    std::string own;
    if (!lostool::ReadWholeFile(path, &own)) continue;
    if (const std::string again = lostool::Recoloured(kept, own, palette); !again.empty()) {
      lostool::WriteWholeFile(path, again);
    }
  }
  return error.c_str();
}

// The user's set checked as `lostool check` checks it: the problems, one a line (the notes
// on what works are left out, as lostool leaves them without --verbose), then the verdict.
// It may be called while the show plays.
EMSCRIPTEN_KEEPALIVE const char* quadshow_own_check() {
  static std::string text;
  const lostool::CheckReport report = lostool::CheckPictureSet(PictureMachine(), kOwnDir);
  text.clear();
  for (const lostool::Finding& f : report.findings) {
    if (f.problem) text += "problem: " + f.text + "\n";
  }
  text += report.Works() ? "a working picture set" : "not a working picture set";
  return text.c_str();
}

}  // extern "C"
