// The show's frames as terminal output: the picture's place, the colour and symbol modes,
// and redrawing only what changed.
#include "host/terminal/picture_renderer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using host::terminal::CellRect;
using host::terminal::Colors;
using host::terminal::FitPicture;
using host::terminal::Graphics;
using host::terminal::PictureRenderer;
using host::terminal::PixelSize;
using host::terminal::RenderMode;

constexpr int kW = PictureRenderer::kFrameWidth, kH = PictureRenderer::kFrameHeight;

TEST(FitPicture, KeepsFourToThreeOnTheCellsAndCentres) {
  const struct {
    int cols, rows;
    PixelSize cell;
    Graphics graphics;
    CellRect rect;
  } cases[] = {
      {120, 40, {}, Graphics::kSymbols, {6, 0, 107, 40}},   // cells of unknown size: 1 x 2
      {80, 25, {}, Graphics::kSymbols, {6, 0, 67, 25}},
      {80, 25, {8, 16}, Graphics::kSymbols, {6, 0, 67, 25}},
      {80, 25, {10, 16}, Graphics::kSymbols, {13, 0, 53, 25}},  // wider cells: fewer columns
      {40, 50, {}, Graphics::kSymbols, {0, 17, 40, 15}},        // a tall terminal: bands above, below
      {80, 25, {8, 16}, Graphics::kSixel, {8, 0, 64, 24}},      // the last row stays free
      {1, 1, {}, Graphics::kSymbols, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FitPicture(c.cols, c.rows, c.cell, c.graphics), c.rect) << c.cols << " x " << c.rows;
  }
}

// Left half red, right half blue.
std::vector<uint32_t> Halves() {
  std::vector<uint32_t> frame(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) frame[y * kW + x] = x < kW / 2 ? 0xFF0000 : 0x0000FF;
  }
  return frame;
}

std::string RenderOnce(RenderMode mode, const std::vector<uint32_t>& frame, int cols = 24, int rows = 9) {
  PictureRenderer renderer(mode);
  renderer.Resize(cols, rows, {});
  std::string out;
  renderer.Render(frame.data(), &out);
  return out;
}

TEST(PictureRenderer, DrawsInTheColoursAndSymbolsOfEachMode) {
  const struct {
    const char* what;
    RenderMode mode;
    std::vector<const char*> must;  // patterns the output has
  } cases[] = {
      {"truecolor", {Colors::kTruecolor, true, Graphics::kSymbols}, {R"([34]8;2;255;0;0)", R"([34]8;2;0;0;255)"}},
      {"256 colours", {Colors::k256, true, Graphics::kSymbols}, {R"([34]8;5;196[m;])", R"([34]8;5;21[m;])"}},
      {"16 colours", {Colors::k16, true, Graphics::kSymbols}, {R"(\x1b\[(9|3|4|10)1m)", R"(\x1b\[(9|3|4|10)4m)"}},
      {"ASCII", {Colors::kTruecolor, false, Graphics::kSymbols}, {R"([34]8;2;255;0;0)"}},
      {"sixel", {Colors::kTruecolor, true, Graphics::kSixel}, {R"(\x1bP[0-9;]*q)", R"(\x1b\\)"}},
      {"kitty", {Colors::kTruecolor, true, Graphics::kKitty}, {R"(\x1b_Ga=T)"}},
  };
  for (const auto& c : cases) {
    const std::string out = RenderOnce(c.mode, Halves());
    for (const char* pattern : c.must) {
      EXPECT_TRUE(std::regex_search(out, std::regex(pattern))) << c.what << ": no " << pattern;
    }
    EXPECT_EQ(out.rfind("\x1b[0m", 0), 0u) << c.what;
    EXPECT_TRUE(out.ends_with("\x1b[0m")) << c.what;
    if (c.mode.graphics != Graphics::kSymbols) continue;
    EXPECT_EQ(std::regex_search(out, std::regex("[34]8;2;")), c.mode.colors == Colors::kTruecolor)
        << c.what << ": truecolor only when asked for";
    // The text between the sequences: ASCII, or block and sextant symbols only.
    const std::string text = std::regex_replace(out, std::regex(R"(\x1b\[[0-9;?]*[A-Za-z])"), "");
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      if (!c.mode.unicode) {
        ASSERT_LT(b, 0x80) << c.what;
        ASSERT_GE(b, 0x20) << c.what;
      } else if (b >= 0x80) {
        const bool block = text.compare(i, 2, "\xe2\x96") == 0;  // U+2580 to U+25BF
        const bool sextant = text.compare(i, 3, "\xf0\x9f\xac") == 0 || text.compare(i, 3, "\xf0\x9f\xad") == 0;
        ASSERT_TRUE(block || sextant) << c.what << " at " << i;
        i += block ? 2 : 3;
      }
    }
  }
}

int CountMoves(const std::string& out) {
  const std::regex move(R"(\x1b\[[0-9]+;[0-9]+H)");
  return static_cast<int>(std::distance(std::sregex_iterator(out.begin(), out.end(), move), std::sregex_iterator()));
}

TEST(PictureRenderer, DrawsAgainOnlyTheCellsThatChanged) {
  PictureRenderer renderer({Colors::kTruecolor, true, Graphics::kSymbols});
  renderer.Resize(120, 40, {});  // the picture: 107 x 40 cells from column 6
  std::vector<uint32_t> frame = Halves();
  std::string out;
  renderer.Render(frame.data(), &out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "the first frame clears the screen";
  EXPECT_EQ(CountMoves(out), 40);

  out.clear();
  renderer.Render(frame.data(), &out);
  EXPECT_EQ(out, "") << "an unchanged frame costs nothing";

  // One pixel at (300, 100): cell column 300 * 107 / 320 = 100, row 100 * 40 / 200 = 20.
  frame[100 * kW + 300] = 0x00FF00;
  renderer.Render(frame.data(), &out);
  EXPECT_EQ(CountMoves(out), 1) << out;
  EXPECT_NE(out.find("\x1b[21;107H"), std::string::npos) << out;
  EXPECT_LT(out.size(), 100u);

  // Two changes far apart are two small pieces, not the rectangle around both.
  out.clear();
  frame[0] = 0x00FF00;
  frame[199 * kW + 319] = 0x00FF00;
  renderer.Render(frame.data(), &out);
  EXPECT_EQ(CountMoves(out), 2) << out;
  EXPECT_NE(out.find("\x1b[1;7H"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[40;113H"), std::string::npos) << out;

  out.clear();
  renderer.Resize(80, 25, {});
  renderer.Render(frame.data(), &out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "a new size clears and draws everything";
  EXPECT_EQ(CountMoves(out), 25);
}

}  // namespace
