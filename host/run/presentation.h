// How the picture is presented where it is shown at a size of its own: one setting from the
// options to the window module and to the page, and to what is made "as the screen looked"
// (screenshots, videos and PNG frames in the look). A presentation setting is added here, as
// a member, and read by the two presenters: the window module (host/window/sdl/sdl_driver.cpp,
// through host/window/video_settings.h) and the page (web/page.js, through
// quadshow_presentation).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

// How a picture fills a surface (host/realtime/geometry.h holds the rule): kInteger, every
// row the same whole number of rows; kSharp, the largest 4:3 (or square-pixel) picture that
// fits, sharp bilinear; kAuto, whole rows where they fill most of the height, else sharp.
enum class Scaling : uint8_t { kAuto, kInteger, kSharp };

// The picture's own pixels, or as the 70 Hz VGA monitor showed them (host/render/look.h).
enum class Look : uint8_t { kPlain, kCrt };

struct Presentation {
  int scale = 0;         // output rows a picture row at the start; 0: the largest that fits
  bool aspect = true;    // the 4:3 screen's shape: pixels 6/5 as tall as wide
  bool fullscreen = false;
  Scaling scaling = Scaling::kAuto;
  Look look = Look::kPlain;
  bool operator==(const Presentation&) const = default;
};

// The names the options give them: "auto", "integer", "sharp"; "plain", "crt". The Named
// functions answer nothing for another name.
std::optional<Scaling> ScalingNamed(std::string_view name);
const char* ScalingName(Scaling scaling);
std::optional<Look> LookNamed(std::string_view name);
const char* LookName(Look look);

}  // namespace host
