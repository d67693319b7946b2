#include "tools/picturegen/pictures.h"

#include <algorithm>
#include <cmath>

#include "tools/lostool/writers.h"
#include "tools/picturegen/art.h"

namespace picturegen {
namespace {

using lostool::Picture;

constexpr int kWidth = lostool::kQuadrantWidth;
constexpr int kHeight = lostool::kQuadrantHeight;

// The shared palette's regions.
constexpr int kCoolFirst = 1, kCoolCount = 118;    // navy, blue, azure, aqua, pale green
constexpr int kWarmFirst = 122, kWarmCount = 118;  // pale yellow, gold, orange, red, pink, purple
constexpr uint8_t kGreyBlack = 240;
constexpr int kGreyFirst = 241, kGreyCount = 15;
// The colours the attract loop writes with.
constexpr uint8_t kCounterColour = 120, kUnlitColour = 220;

// The attract loop's source strip in sinn.los, and the places of the counter and of the
// animation in nutz.los (picture coordinates).
constexpr int kStripX = 0, kStripY = 94, kStripWidth = 120, kStripHeight = 67;
constexpr int kAreaX0 = 100, kAreaX1 = 219, kAreaY1 = 140;
constexpr int kCounterX0 = 172, kCounterX1 = 186, kCounterY0 = 167, kCounterY1 = 174;

double Smooth(double v) { return v * v * (3 - 2 * v); }

// A plasma of a few crossing waves, 0 to 1.
double Plasma(double x, double y, double a, double b) {
  const double v = std::sin(x / (23 + a)) + std::sin((x + y) / (31 - b)) + std::sin(std::hypot(x - 80 * a, y - 60) / 17) +
                   std::sin((y - x * 0.3) / (19 + b));
  return (v + 4) / 8;
}

}  // namespace

Palette6 SharedPalette() {
  Palette6 p{};
  Ramp(&p, {{0, {0, 0, 0}}});
  Ramp(&p, {{1, {0, 0, 6}},
            {24, {2, 6, 28}},
            {48, {0, 20, 46}},
            {72, {0, 38, 52}},
            {96, {10, 54, 48}},
            {112, {34, 62, 44}},
            {kCounterColour, {63, 63, 48}},  // the counter's digits: a bright cream
            {128, {63, 58, 30}},
            {148, {63, 46, 8}},
            {172, {62, 26, 2}},
            {196, {50, 6, 10}},
            {212, {58, 12, 34}},
            {kUnlitColour, {63, 30, 52}},
            {232, {40, 12, 46}},
            {239, {20, 4, 30}}});
  Ramp(&p, {{240, {0, 0, 0}}, {255, {63, 63, 63}}});
  // The counter's unlit segments ("888" under the number) and the messages: a dim plum, a
  // third of the digits' luminance, so that the lit segments read as the number. Set apart
  // from the ramp it stands in, whose other entries keep their shades.
  p[kUnlitColour * 3] = 42;
  p[kUnlitColour * 3 + 1] = 12;
  p[kUnlitColour * 3 + 2] = 36;
  return p;
}

Picture Wirkungs() {
  Picture pic = BlankPicture(SharedPalette());
  // Rings spreading from three drops over deep water, their crests catching the light.
  struct Drop {
    double x, y, strength;
  };
  const Drop drops[] = {{92, 132, 1.0}, {248, 150, 0.8}, {205, 88, 0.55}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double wave = 0;
      for (const Drop& d : drops) {
        const double r = std::hypot(x - d.x, (y - d.y) * 1.25);
        wave += d.strength * std::cos(r / 5.5) * std::exp(-r / 95) * (r < 8 ? r / 8 : 1);
      }
      const double depth = 0.22 + 0.3 * y / kHeight;
      const double crest = std::pow(std::max(0.0, wave), 3) * 0.9;
      const double v = depth + 0.18 * wave + crest + 0.05 * (Plasma(x, y, 0.3, 2) - 0.5);
      pic.At(x, y) = Dither(v, kCoolFirst, kCoolCount - 1, x, y);
    }
  }
  LetterStyle style;
  style.face_first = kGreyFirst;
  style.face_count = kGreyCount;
  style.shadow = [](uint8_t c) -> uint8_t { return c >= kGreyBlack ? c : static_cast<uint8_t>(std::max(1, c * 2 / 5)); };
  DrawWord(&pic, "WIRKUNGS", 4, 4, 316, 66, style);
  return pic;
}

Picture Nutz() {
  Picture pic = BlankPicture(SharedPalette());
  const int horizon = 146;
  // A sunset sky: purple above, down through pink, red and orange to a pale glow.
  for (int y = 0; y < horizon; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double t = static_cast<double>(y) / horizon;
      const double clouds = 0.12 * (Plasma(x * 1.3, y * 2.2, 1.2, 5) - 0.5);
      pic.At(x, y) = Dither(1 - Smooth(std::clamp(t + clouds, 0.0, 1.0)) * 0.97, kWarmFirst, kWarmCount, x, y);
    }
  }
  // A striped sun sinking on the left, mountains on the right.
  for (int y = 60; y < horizon; ++y) {
    for (int x = 0; x < 100; ++x) {
      const double r = std::hypot(x - 48, y - 122);
      if (r > 36) continue;
      const int band = (y - 96) / 2;
      if (y > 100 && band % ((146 - y) / 8 + 2) == 0) continue;
      pic.At(x, y) = Dither(0.02 + 0.25 * (y - 86) / 60.0, kWarmFirst, kWarmCount, x, y);
    }
  }
  for (int x = 224; x < kWidth; ++x) {
    const double ridge = 118 - 22 * std::abs(std::sin((x - 224) / 19.0)) - 9 * std::sin(x / 7.0) * std::sin(x / 23.0);
    for (int y = static_cast<int>(ridge); y < horizon; ++y) {
      pic.At(x, y) = Dither(0.93 + 0.06 * (y - ridge) / 40, kWarmFirst, kWarmCount, x, y);
    }
  }
  // Below the horizon a dark floor with a grid running toward it: a row is a line where the
  // distance it stands for crosses a whole step.
  for (int y = horizon; y < kHeight; ++y) {
    const double near_edge = (y - horizon + 1.0) / (kHeight - horizon), far_edge = (y - horizon) / double(kHeight - horizon);
    const double depth = (near_edge + far_edge) / 2;
    const bool row_line = far_edge == 0 || std::floor(1.6 / far_edge) != std::floor(1.6 / near_edge);
    const double haze = 0.985 - 0.2 * std::exp(-depth * 9);
    for (int x = 0; x < kWidth; ++x) {
      const double u = (x + 0.5 - 160) / depth;
      const bool column_line = std::fmod(std::abs(u) + 20, 40.0) < 1.1 / depth;
      const bool line = depth > 0.06 && (row_line || column_line);
      pic.At(x, y) = Dither(line ? 0.62 + 0.12 * depth : haze, kWarmFirst, kWarmCount, x, y);
    }
  }
  // The frame around the attract loop's animation, as a bevelled grey bezel.
  auto grey = [](double v) { return static_cast<uint8_t>(kGreyFirst + std::lround(std::clamp(v, 0.0, 1.0) * (kGreyCount - 1))); };
  for (int y = 0; y <= kAreaY1 + 4; ++y) {
    for (int x = kAreaX0 - 4; x <= kAreaX1 + 4; ++x) {
      const int in_x = std::min(x - (kAreaX0 - 4), kAreaX1 + 4 - x);
      const int in_y = kAreaY1 + 4 - y;
      const int inset = std::min(in_x, in_y);
      if (inset >= 4) continue;
      const bool lit = in_x <= in_y ? x < kAreaX0 : false;
      pic.At(x, y) = inset == 0 || inset == 3 ? kGreyBlack : grey(lit ? 0.95 : 0.45 + 0.1 * inset);
    }
  }
  // The counter's panel: black behind the digits, with a thin frame.
  for (int y = kCounterY0 - 5; y <= kCounterY1 + 5; ++y) {
    for (int x = kCounterX0 - 6; x <= kCounterX1 + 6; ++x) {
      const bool edge = y == kCounterY0 - 5 || y == kCounterY1 + 5 || x == kCounterX0 - 6 || x == kCounterX1 + 6;
      pic.At(x, y) = edge ? grey(0.7) : 0;
    }
  }
  LetterStyle style;
  style.face_first = kGreyFirst;
  style.face_count = kGreyCount;
  style.shadow = [](uint8_t) -> uint8_t { return kGreyBlack; };
  DrawWord(&pic, "NUTZ", 2, 148, 162, 199, style);
  return pic;
}

Picture Sinn() {
  Picture pic = BlankPicture(SharedPalette());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double v = Plasma(x * 1.1, y * 1.1, 0.8, 7);
      pic.At(x, y) = Dither(0.15 + 0.8 * v, 1, 238, x, y);
    }
  }
  LetterStyle style;
  style.face_first = kGreyFirst;
  style.face_count = kGreyCount;
  DrawWord(&pic, "SINN", 126, 100, 312, 194, style);

  // The strip that the attract loop animates, in a frame of its own.
  for (int y = kStripY - 3; y <= kStripY + kStripHeight + 1; ++y) {
    for (int x = kStripX; x <= kStripX + kStripWidth + 2; ++x) pic.At(x, y) = kGreyBlack;
  }
  for (int y = kStripY; y < kStripY + kStripHeight; ++y) {
    for (int x = kStripX; x < kStripX + kStripWidth; ++x) {
      const int sx = x - kStripX;
      // A dark blue ground, darker toward the left; its top row is what the messages stand on.
      double cool = 0.02 + 0.1 * sx / (kStripWidth - 1.0);
      double warm = -1;
      // Rows 94 to 110: a glowing wave.
      const double wave_y = 102.5 + 5 * std::sin(sx * 2 * M_PI / 40);
      const double glow = std::exp(-std::pow(y - wave_y, 2) / 2.5);
      if (y > kStripY && y <= 110) cool = std::max(cool, 0.15 + 0.85 * glow);
      // Rows 120 to 136: five lights.
      for (int k = 0; k < 5; ++k) {
        const double r = std::hypot(sx - (12 + 24 * k), y - 128);
        if (r < 8.5) warm = std::max(warm, r / 8.5 * 0.4);
      }
      // Rows 140 to 160: level bars, tall ones reaching yellow.
      if (y >= 140 && sx % 8 < 6) {
        const int bar = sx / 8;
        const int height = 4 + static_cast<int>(16 * std::abs(std::sin(bar * 1.7 + 0.4)));
        if (160 - y < height && y % 2 == 0) warm = std::max(warm, 0.05 + 0.45 * (y - 140) / 20.0);
      }
      pic.At(x, y) = warm >= 0 ? Dither(warm, kWarmFirst, kWarmCount, x, y)
                               : Dither(cool, kCoolFirst, kCoolCount - 1, x, y);
    }
  }
  return pic;
}

Picture Schutz() {
  Palette6 p{};
  Ramp(&p, {{0, {0, 0, 0}}});
  Ramp(&p, {{1, {1, 2, 12}}, {30, {8, 14, 36}}, {50, {30, 40, 58}}, {63, {54, 54, 60}}});        // sky
  Ramp(&p, {{64, {10, 5, 0}}, {84, {40, 26, 2}}, {100, {60, 46, 10}}, {111, {63, 62, 40}}});     // gold
  Ramp(&p, {{112, {8, 0, 1}}, {132, {36, 2, 4}}, {148, {56, 10, 12}}, {159, {63, 40, 40}}});     // red
  Ramp(&p, {{160, {3, 4, 8}}, {185, {30, 34, 42}}, {207, {62, 63, 63}}});                        // silver
  Ramp(&p, {{208, {1, 6, 2}}, {224, {10, 26, 6}}, {239, {26, 44, 12}}});                         // hills
  Ramp(&p, {{240, {0, 0, 0}}, {255, {63, 63, 63}}});
  Picture pic = BlankPicture(p);
  auto ramp = [](double v, int first, int count) {
    return static_cast<uint8_t>(first + std::lround(std::clamp(v, 0.0, 1.0) * (count - 1)));
  };
  const double cx = 160, top = 12, shoulder = 78, point = 148, half = 62;
  // Sky: a row gradient, with rays of light behind the shield.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double a = std::atan2(y - 70.0, x - cx);
      const bool ray = std::fmod(a * 12 / M_PI + 24, 2.0) < 1.0;
      pic.At(x, y) = ramp(0.1 + 0.85 * y / 160.0 + (ray ? 0.1 : 0), 1, 63);
    }
  }
  // Two ranges of hills.
  for (int x = 0; x < kWidth; ++x) {
    const double far = 138 + 8 * std::sin(x / 31.0) + 4 * std::sin(x / 11.0 + 1);
    const double near = 160 + 10 * std::sin(x / 47.0 + 2) + 3 * std::sin(x / 13.0);
    for (int y = 0; y < kHeight; ++y) {
      if (y >= near) {
        pic.At(x, y) = ramp(0.55 - 0.4 * (y - near) / 40, 208, 32);
      } else if (y >= far) {
        pic.At(x, y) = ramp(0.3, 208, 32);
      }
    }
  }
  // The shield: straight sides, then curving to a point; a gold rim, quartered red and silver,
  // a gold roundel in the middle, all shaded as if curved toward the viewer.
  auto half_width = [&](double y) {
    if (y < top || y > point) return -1.0;
    if (y <= shoulder) return half;
    const double t = (y - shoulder) / (point - shoulder);
    return half * std::sqrt(std::max(0.0, 1 - t * t));
  };
  for (int y = 0; y < kHeight; ++y) {
    const double hw = half_width(y + 0.5);
    if (hw < 0) continue;
    for (int x = 0; x < kWidth; ++x) {
      const double dx = x + 0.5 - cx;
      if (std::abs(dx) > hw) continue;
      const double rim = std::min({hw - std::abs(dx), y + 0.5 - top, half_width(y + 6.5) < 0 ? 0.0 : 99.0});
      const double shade = 0.35 + 0.65 * std::cos((dx + 25) / 95.0);
      const double r = std::hypot(dx, y + 0.5 - 72);
      if (rim < 6) {
        pic.At(x, y) = ramp(shade * (0.55 + 0.08 * rim), 64, 48);
      } else if (r < 18) {
        pic.At(x, y) = r > 15 ? 240 : ramp(0.35 + 0.6 * (1 - r / 15) * shade + 0.1, 64, 48);
      } else {
        const bool red = (dx < 0) == (y < 72);
        pic.At(x, y) = red ? ramp(shade * 0.85, 112, 48) : ramp(shade * 0.95, 160, 48);
      }
    }
  }
  LetterStyle style;
  style.face_first = 64;
  style.face_count = 48;
  style.shadow = [](uint8_t) -> uint8_t { return 240; };
  DrawWord(&pic, "SCHUTZ", 6, 150, 314, 199, style);
  return pic;
}

std::string WritePictureSet(const std::string& directory) {
  const std::pair<const char*, std::string> files[] = {
      {"schutz.los", lostool::EncodeTextImage(Schutz(), true)},
      {"wirkungs.los", lostool::EncodePcx(Wirkungs())},
      {"sinn.los", lostool::EncodeTextImage(Sinn(), false)},
      {"nutz.los", lostool::EncodePcx(Nutz())},
  };
  for (const auto& [name, bytes] : files) {
    if (std::string error = lostool::WriteWholeFile(directory + "/" + name, bytes); !error.empty()) return error;
  }
  return "";
}

}  // namespace picturegen
