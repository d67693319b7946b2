/*
 * Computes palettes by interpolation, shades by ordered dithering and lettering by distance to
 * lines. DrawWord takes polylines from GlyphOf, scales them into the box as segments, and makes
 * each pixel face, outline or shadow by its distance to the nearest one. Faces are shaded through
 * Dither, which expects its index range to be a ramp such as Ramp fills. No state is kept between
 * calls.
 */
#include "tools/picturegen/art.h"

#include <algorithm>
#include <cmath>

namespace picturegen {
namespace {

struct Point {
  double x, y;
};
using Stroke = std::vector<Point>;  // a polyline
// width is what DrawWord advances by, not a bound on the strokes: the G reaches x = 4.4 with a
// width of 4.
struct Glyph {
  double width;
  std::vector<Stroke> strokes;
};

// An elliptic arc as a polyline; angles in degrees, y downward, so growing angles turn
// clockwise on the screen.
Stroke Arc(double cx, double cy, double rx, double ry, double from_deg, double to_deg) {
  Stroke s;
  // One step per 10 degrees, but at least 6: an arc of 180 degrees gets 18 steps and 19 points,
  // both ends included.
  const int n = std::max(6, static_cast<int>(std::abs(to_deg - from_deg) / 10));
  for (int i = 0; i <= n; ++i) {
    const double a = (from_deg + (to_deg - from_deg) * i / n) * M_PI / 180;
    s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return s;
}

// Ends that do not meet are linked by a straight line; the R gets the lower bar of its bowl that
// way.
Stroke Join(Stroke a, const Stroke& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Capitals on a grid 4 units wide and 6 tall (the I is narrower).
Glyph GlyphOf(char c) {
  switch (c) {
    case 'C': return {4, {Arc(2.2, 3, 2.2, 3, -50, -310)}};
    case 'G': return {4, {Join(Arc(2.2, 3, 2.2, 3, -50, -360), {{4.4, 3}, {2.4, 3}})}};
    case 'H': return {4, {{{0, 0}, {0, 6}}, {{4, 0}, {4, 6}}, {{0, 3}, {4, 3}}}};
    case 'I': return {2, {{{1, 0}, {1, 6}}, {{0, 0}, {2, 0}}, {{0, 6}, {2, 6}}}};
    case 'K': return {4, {{{0, 0}, {0, 6}}, {{4, 0}, {0, 3.8}}, {{1.4, 2.6}, {4, 6}}}};
    case 'N': return {4, {{{0, 6}, {0, 0}, {4, 6}, {4, 0}}}};
    case 'R':
      return {4, {Join(Join({{0, 6}, {0, 0}, {2.4, 0}}, Arc(2.4, 1.6, 1.6, 1.6, -90, 90)), {{0, 3.2}}),
                  {{2.2, 3.2}, {4, 6}}}};
    case 'S':
      // The upper arc ends and the lower one starts at (2, 3), so the two bowls join without a
      // gap.
      return {4, {Join(Arc(2, 1.5, 2, 1.5, -20, -270), Arc(2, 4.5, 2, 1.5, -90, 160))}};
    case 'T': return {4, {{{0, 0}, {4, 0}}, {{2, 0}, {2, 6}}}};
    case 'U': return {4, {Join(Join({{0, 0}, {0, 4}}, Arc(2, 4, 2, 2, 180, 0)), {{4, 0}})}};
    case 'W': return {5, {{{0, 0}, {1.2, 6}, {2.5, 2.2}, {3.8, 6}, {5, 0}}}};
    case 'Z': return {4, {{{0, 0}, {4, 0}, {0, 6}, {4, 6}}}};
    // Other characters, lower case included, become a blank 3 units wide.
    default: return {3, {}};
  }
}

struct Segment {
  Point a, b;
};

// Distance from p to the segment, and the unit vector from its nearest point toward p.
double SegmentDistance(const Segment& s, Point p, Point* away) {
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const double len2 = dx * dx + dy * dy;
  // t is the nearest point's position, 0 at a and 1 at b; clamping it gives strokes round ends.
  // For a (0, 0), b (4, 0) and p (7, 4), t is 1.75, cut to 1, so the distance is 5 and away is
  // (0.6, 0.8).
  double t = len2 > 0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double nx = p.x - (s.a.x + t * dx), ny = p.y - (s.a.y + t * dy);
  const double d = std::sqrt(nx * nx + ny * ny);
  *away = d > 1e-9 ? Point{nx / d, ny / d} : Point{0, -1};
  return d;
}

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

// Stops must come in rising order within 0 to 255. Red 0 at index 10 and 63 at index 20 give entry
// 15 the value 31.5, rounded to 32.
void Ramp(Palette6* palette, std::initializer_list<Stop> stops) {
  const Stop* prev = nullptr;
  for (const Stop& s : stops) {
    if (prev != nullptr) {
      for (int i = prev->index; i <= s.index; ++i) {
        // Two stops on one index would divide zero by zero; t = 1 lets the later one win.
        const double t = s.index == prev->index ? 1.0 : double(i - prev->index) / (s.index - prev->index);
        const auto mix = [t](int a, int b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        (*palette)[i * 3] = mix(prev->colour.r, s.colour.r);
        (*palette)[i * 3 + 1] = mix(prev->colour.g, s.colour.g);
        (*palette)[i * 3 + 2] = mix(prev->colour.b, s.colour.b);
      }
    } else {
      (*palette)[s.index * 3] = static_cast<uint8_t>(s.colour.r);
      (*palette)[s.index * 3 + 1] = static_cast<uint8_t>(s.colour.g);
      (*palette)[s.index * 3 + 2] = static_cast<uint8_t>(s.colour.b);
    }
    prev = &s;
  }
}

uint8_t Dither(double v, int first, int count, int x, int y) {
  const double scaled = std::clamp(v, 0.0, 1.0) * (count - 1);
  int i = static_cast<int>(scaled);
  // The fraction decides how many pixels of a 4 x 4 tile step up. For v 0.25, first 241 and count
  // 15, scaled is 3.5, so 8 of 16 pixels get 245 and the rest 244.
  if (scaled - i > (kBayer4[y & 3][x & 3] + 0.5) / 16) ++i;
  return static_cast<uint8_t>(first + std::min(i, count - 1));
}

Picture BlankPicture(const Palette6& palette, uint8_t fill) {
  Picture p;
  p.width = lostool::kQuadrantWidth;
  p.height = lostool::kQuadrantHeight;
  p.pixels.assign(static_cast<size_t>(p.width) * p.height, fill);
  p.palette = palette;
  return p;
}

void DrawWord(Picture* picture, std::string_view word, int x0, int y0, int x1, int y1, const LetterStyle& style) {
  // Lay the word out in font units, then scale it into the box.
  const double gap = 2 * style.weight + 0.9;
  double total = 0;
  std::vector<std::pair<double, Glyph>> placed;
  for (char c : word) {
    Glyph g = GlyphOf(c);
    placed.push_back({total, g});
    total += g.width + gap;
  }
  // The loop also adds a gap after the last letter, which would push the word off centre.
  total -= gap;
  const double pad = style.weight + 0.4;
  // The tighter direction sets the scale, so letters keep their proportions.
  const double unit = std::min((x1 - x0) / (total + 2 * pad), (y1 - y0) / (6 + 2 * pad));
  const double left = (x0 + x1) / 2.0 - total * unit / 2, top = (y0 + y1) / 2.0 - 3 * unit;
  std::vector<Segment> segments;
  for (const auto& [at, glyph] : placed) {
    for (const Stroke& s : glyph.strokes) {
      for (size_t i = 0; i + 1 < s.size(); ++i) {
        segments.push_back({{left + (at + s[i].x) * unit, top + s[i].y * unit},
                            {left + (at + s[i + 1].x) * unit, top + s[i + 1].y * unit}});
      }
      if (s.size() == 1) segments.push_back({{left + (at + s[0].x) * unit, top + s[0].y * unit},
                                             {left + (at + s[0].x) * unit, top + s[0].y * unit}});
    }
  }
  const double r = style.weight * unit, outline = std::max(1.5, unit * 0.22), bevel = r * 0.55;
  // Without segments the result stays 1e9, so a word of blanks draws nothing.
  auto nearest = [&segments](Point p, Point* away) {
    double best = 1e9;
    for (const Segment& s : segments) {
      Point a;
      const double d = SegmentDistance(s, p, &a);
      if (d < best) {
        best = d;
        *away = a;
      }
    }
    return best;
  };
  // The shadow offset widens only the right and lower sides, so offsets should not be negative.
  const int bx0 = std::max(0, static_cast<int>(left - r - outline - 2));
  const int bx1 = std::min(picture->width - 1, static_cast<int>(left + total * unit + r + outline + style.shadow_dx + 2));
  const int by0 = std::max(0, static_cast<int>(top - r - outline - 2));
  const int by1 = std::min(picture->height - 1, static_cast<int>(top + 6 * unit + r + outline + style.shadow_dy + 2));
  // Light falls from the upper left.
  const Point light{-0.6, -0.8};
  for (int y = by0; y <= by1; ++y) {
    for (int x = bx0; x <= bx1; ++x) {
      const Point p{x + 0.5, y + 0.5};
      Point away{0, -1};
      const double d = nearest(p, &away);
      uint8_t& pixel = picture->At(x, y);
      if (d <= r) {
        // h goes from 0 at the edge to 1 at the bevel's inner end, fading the slope's light into
        // the chrome: r 4 makes the bevel 2.2 wide, and d 2.9 gives 0.5.
        const double h = std::clamp((r - d) / bevel, 0.0, 1.0);
        const double slope = 0.5 + 0.5 * (away.x * light.x + away.y * light.y);
        // Chrome: a bright sky above a dark horizon line, the ground rising below it.
        const double t = std::clamp((p.y - (top - r)) / (6 * unit + 2 * r), 0.0, 1.0);
        // The drop from 0.48 to 0.22 at the middle makes the horizon line.
        const double chrome = t < 0.5 ? 0.98 - 0.5 * t / 0.5 : 0.22 + 0.6 * (t - 0.5) / 0.5;
        pixel = Dither(slope * (1 - h) + chrome * h, style.face_first, style.face_count, x, y);
      } else if (d <= r + outline) {
        pixel = style.outline;
      } else {
        Point ignored;
        // Moving the point back by the offset tests whether the outlined letter casts onto it:
        // with offsets of 3, pixel (20, 20) is tested at (17.5, 17.5).
        if (nearest({p.x - style.shadow_dx, p.y - style.shadow_dy}, &ignored) <= r + outline) {
          pixel = style.shadow(pixel);
        }
      }
    }
  }
}

}  // namespace picturegen
