// Pictures of the user's own on the page: the images the user gives the page, made into the
// show's picture set as `lostool encode` makes them, and the set checked as `lostool check`
// checks it. page.js calls these while the show may be playing.
#include <emscripten.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/machine.h"
#include "tools/lostool/check.h"
#include "tools/lostool/convert.h"
#include "tools/lostool/picture.h"
#include "tools/lostool/render.h"

namespace {

// The bundled set with the user's files in their places.
constexpr const char* kBundledDir = "/pictures";
constexpr const char* kOwnDir = "/own";

// How each picture of the set is made from an image: the two shown first with colours of
// their own (the show loads their palettes), the two shown in the attract loop remapped
// onto the palette in force there, the second picture's.
struct OwnPicture {
  const char* name;
  lostool::Format format;
  bool packed;
  bool remapped;
};
constexpr OwnPicture kOwnPictures[] = {
    {"schutz.los", lostool::Format::kText, true, false},
    {"wirkungs.los", lostool::Format::kPcx, false, false},
    {"sinn.los", lostool::Format::kText, false, true},
    {"nutz.los", lostool::Format::kPcx, false, true},
};

// The machine that the user's pictures are encoded and checked on: one of their own, since
// the show may be running on the show's PC.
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
  for (const OwnPicture& p : kOwnPictures) {
    std::filesystem::copy_file(std::string(kBundledDir) + "/" + p.name, std::string(kOwnDir) + "/" + p.name, ignored);
  }
}

// Makes picture `name` of the user's set from rgba (width x height, already laid over
// black) as `lostool encode` does; returns "" or the reason it failed. It may be called
// while the show plays.
EMSCRIPTEN_KEEPALIVE const char* quadshow_own_encode(const char* name, const uint8_t* rgba, int width, int height) {
  static std::string error;
  error.clear();
  const OwnPicture* picture = nullptr;
  for (const OwnPicture& p : kOwnPictures) {
    if (std::string_view(p.name) == name) picture = &p;
  }
  if (picture == nullptr || width <= 0 || height <= 0) {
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
  lostool::EncodeRequest request;
  request.format = picture->format;
  request.packed = picture->packed;
  lostool::RenderResult source;
  if (picture->remapped) {
    lostool::RenderRequest render;
    render.path = std::string(kOwnDir) + "/wirkungs.los";
    source = lostool::RenderFile(PictureMachine(), render);
    if (source.status != 0 || !source.refused.empty()) {
      error = "wirkungs.los, whose palette the picture takes, does not load";
      return error.c_str();
    }
    request.palette = &source.dac;
  }
  std::string bytes;
  error = lostool::EncodeImage(image, request, &bytes);
  if (error.empty()) error = lostool::WriteWholeFile(std::string(kOwnDir) + "/" + name, bytes);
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
