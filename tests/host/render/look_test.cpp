#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/render/look.h"

namespace {

uint32_t Noise(uint32_t& seed) { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFF; }

// The sources the look meets, and the ones that strain its arithmetic: colours at full
// intensity (the weights' and the grille's gains saturate), hard edges one pixel wide (the
// glow from both sides at once), and lines so narrow that no vector step is whole.
struct Source {
  const char* name;
  int width, height;
  std::vector<uint32_t> pixels;
};

std::vector<Source> Sources() {
  std::vector<Source> all;
  uint32_t seed = 37;
  auto make = [&](const char* name, int w, int h, auto colour) {
    Source s{name, w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) s.pixels[static_cast<size_t>(y) * w + x] = colour(x, y);
    }
    all.push_back(std::move(s));
  };
  make("graphics noise", 320, 200, [&](int, int) { return Noise(seed); });
  make("text screen noise", 640, 400, [&](int, int) { return Noise(seed); });
  make("white", 320, 200, [](int, int) { return 0xFFFFFFu; });
  make("stripes of white and black", 320, 200, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; });
  make("three pixels a line", 3, 200, [&](int, int) { return Noise(seed) | 0xC0C0C0; });
  make("one pixel", 1, 1, [](int, int) { return 0xFF8000u; });
  return all;
}

// Every renderer the host CPU runs gives the reference's pixels, on every source, at the
// sizes of the window, the recordings and the page, at sizes too small for gaps or the
// grille, and at sizes that are no multiple of anything.
TEST(CrtRowRenderers, EachGivesTheReferencesPixels) {
  const std::array<std::array<int, 2>, 7> sizes{{{1600, 1200}, {3840, 2160}, {640, 400}, {1281, 961}, {803, 601},
                                                 {7, 5}, {1, 1}}};
  const std::vector<Source> sources = Sources();
  const host::CrtRowFn reference = host::CrtRowRenderers().front().render;
  EXPECT_EQ(std::string(host::CrtRowRenderers().front().name), "one by one");
  for (const Source& s : sources) {
    for (const auto& [w, h] : sizes) {
      const size_t n = static_cast<size_t>(w) * h;
      std::vector<uint32_t> want(n + 1, 0xDEADBEEF);
      host::RenderCrt(s.pixels.data(), s.width, s.height, w, h, want.data(), reference);
      ASSERT_EQ(want.back(), 0xDEADBEEF);
      for (const host::CrtRowRenderer& r : host::CrtRowRenderers()) {
        std::vector<uint32_t> got(n + 1, 0xDEADBEEF);
        host::RenderCrt(s.pixels.data(), s.width, s.height, w, h, got.data(), r.render);
        EXPECT_EQ(got.back(), 0xDEADBEEF) << r.name << " wrote past " << w << " x " << h;
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(got[i], want[i]) << r.name << ", " << s.name << " at " << w << " x " << h << ", pixel "
                                     << i % w << ", " << i / w;
          ASSERT_EQ(got[i] >> 24, 0u) << r.name << ", " << s.name;
        }
      }
    }
  }
}

uint32_t Luma(uint32_t p) { return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF); }

// What a person sees of the look at 1600 x 1200: a darker gap between the lines, a grille
// whose three columns differ, a glow only on the dark side of an edge, the edge itself as
// sharp as the output's columns.
TEST(CrtLook, ShowsGapsGrilleGlowAndSharpEdges) {
  constexpr int kW = 1600, kH = 1200;
  // The left half of the picture grey, the right half black.
  std::vector<uint32_t> src(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) src[y * 320 + x] = x < 160 ? 0x606060u : 0u;
  }
  std::vector<uint32_t> out(kW * kH);
  host::RenderCrt(src.data(), 320, 200, kW, kH, out.data());
  const auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * kW + x]; };
  // Three output rows a line: the middle one the beam's centre, the first the gap.
  const auto row_light = [&](int y) {
    uint32_t sum = 0;
    for (int x = 0; x < 780; ++x) sum += Luma(at(x, y));
    return sum;
  };
  EXPECT_GT(row_light(601), row_light(600) * 3 / 2) << "the gap is darker than the line";
  EXPECT_EQ(row_light(601), row_light(604)) << "every line alike";
  // The grille: over three columns each channel is lit once.
  EXPECT_NE(at(300, 601), at(301, 601));
  EXPECT_NE(at(301, 601), at(302, 601));
  EXPECT_EQ(at(300, 601), at(303, 601));
  // The edge lies between columns 799 and 800; the glow lights the black pixel beside it
  // (columns 800 to 804) and no black pixel further away, and takes nothing from the grey.
  EXPECT_GT(Luma(at(801, 601)), 0u);
  EXPECT_EQ(at(806, 601), 0u);
  EXPECT_EQ(at(794, 601), at(788, 601)) << "the grey's last pixel as any other";
  // Where the output has too few rows for gaps and columns for the grille, neither is drawn.
  std::vector<uint32_t> small(640 * 400);
  host::RenderCrt(src.data(), 320, 200, 640, 400, small.data());
  EXPECT_EQ(small[10], small[640 + 10]);
  EXPECT_EQ(small[10], small[11]);
}

// The picture renders only the rows whose lines changed and gives, after any sequence of
// changes, the pixels of the whole picture made afresh.
TEST(CrtPicture, RendersTheChangedRowsOnlyAndFollowsThePicture) {
  constexpr int kW = 1600, kH = 1200;
  std::vector<uint32_t> src(320 * 200);
  uint32_t seed = 5;
  for (uint32_t& p : src) p = Noise(seed);
  host::CrtPicture picture;
  const struct Step {
    const char* what;
    void (*change)(std::vector<uint32_t>&);
    int out_w, out_h;
    int first, last;  // the rows rendered
  } steps[] = {
      {"the first picture", [](std::vector<uint32_t>&) {}, kW, kH, 0, kH},
      {"the same picture", [](std::vector<uint32_t>&) {}, kW, kH, 0, 0},
      // Row 100 is lines 200 and 201, output rows 600 to 605; the rows of the gaps beside
      // take the nearer neighbour's beam, rows 599 and 606.
      {"one pixel of row 100", [](std::vector<uint32_t>& s) { s[100 * 320 + 7] ^= 0xFF; }, kW, kH, 599, 607},
      {"the last row", [](std::vector<uint32_t>& s) { s[199 * 320] ^= 0xFF; }, kW, kH, 1193, kH},
      {"another size", [](std::vector<uint32_t>&) {}, 800, 600, 0, 600},
  };
  for (const Step& s : steps) {
    s.change(src);
    const host::CrtPicture::Rows rows = picture.Render(src.data(), 320, 200, s.out_w, s.out_h);
    EXPECT_EQ(rows.first < rows.last ? rows.first : 0, s.first) << s.what;
    EXPECT_EQ(rows.last, s.last) << s.what;
    std::vector<uint32_t> whole(static_cast<size_t>(s.out_w) * s.out_h);
    host::RenderCrt(src.data(), 320, 200, s.out_w, s.out_h, whole.data());
    ASSERT_EQ(picture.width(), s.out_w);
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(picture.pixels()[i], whole[i]) << s.what << ", pixel " << i;
  }
}

}  // namespace
