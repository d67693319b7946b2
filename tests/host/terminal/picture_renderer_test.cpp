// The show's frames as terminal output: the picture's place, the colour and symbol modes,
// redrawing only what changed, and keeping what libchafa chose for cells seen before.
#include "host/terminal/picture_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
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
      {"16 colours", {Colors::k16, true, Graphics::kSymbols}, {R"([\[;](9|3|4|10)1[m;])", R"([\[;](9|3|4|10)4[m;])"}},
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

// The colour of a 256-colour palette index (16 to 255: the 6 x 6 x 6 cube, then 24 greys).
uint32_t Xterm256(int index) {
  if (index >= 232) {
    const uint32_t v = 8 + 10 * static_cast<uint32_t>(index - 232);
    return v << 16 | v << 8 | v;
  }
  static constexpr uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return kLevels[i / 36] << 16 | kLevels[i / 6 % 6] << 8 | kLevels[i % 6];
}

// A gradient of dark blues, as the attract loop's middle strip has (its DAC's colours 1 to
// 30): in 256 colours every band from 000428 on comes out blue, none grey.
TEST(PictureRenderer, DarkBluesStayBlueIn256Colours) {
  const uint32_t blues[] = {0x000428, 0x00042D, 0x040831, 0x040839, 0x040C41, 0x040C49, 0x041051,
                            0x041059, 0x081461, 0x081469, 0x081871, 0x081C79, 0x08207D, 0x082482};
  const int bands = static_cast<int>(std::size(blues));
  std::vector<uint32_t> frame(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) frame[y * kW + x] = blues[y * bands / kH];
  }
  const std::string out = RenderOnce({Colors::k256, true, Graphics::kSymbols}, frame, 12, 28);
  const std::regex colour(R"([34]8;5;([0-9]+))");
  int n = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), colour); it != std::sregex_iterator(); ++it, ++n) {
    const uint32_t rgb = Xterm256(std::stoi((*it)[1]));
    const uint32_t r = rgb >> 16, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    EXPECT_GT(b, std::max(r, g)) << "colour " << (*it)[1] << " for a dark blue";
  }
  EXPECT_GT(n, 0);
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

// What a terminal shows after the renderer's output: each cell's symbol with the colours it
// shows (a blank only its background), after cursor moves, resets, reverse video and SGR
// colours of the three encodings.
class Terminal {
 public:
  Terminal(int cols, int rows) : cols_(cols), cells_(static_cast<size_t>(cols) * rows) {}
  const std::vector<std::string>& cells() const { return cells_; }

  void Apply(const std::string& out) {
    for (size_t i = 0; i < out.size();) {
      if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
        const size_t end = out.find_first_not_of("0123456789;?", i + 2);
        ASSERT_NE(end, std::string::npos);
        Sequence(out.substr(i + 2, end - i - 2), out[end]);
        i = end + 1;
        continue;
      }
      const unsigned char lead = static_cast<unsigned char>(out[i]);
      const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      const std::string symbol = out.substr(i, length);
      const std::string& fg = reverse_ ? bg_ : fg_;
      const std::string& bg = reverse_ ? fg_ : bg_;
      ASSERT_LT(static_cast<size_t>(cursor_), cells_.size());
      cells_[cursor_++] = symbol == " " ? " on " + bg : symbol + " in " + fg + " on " + bg;
      i += length;
    }
  }

 private:
  void Sequence(const std::string& params, char kind) {
    std::vector<int> v;
    for (size_t i = 0; i <= params.size();) {
      const size_t next = std::min(params.find(';', i), params.size());
      v.push_back(next > i ? std::stoi(params.substr(i, next - i)) : 0);
      i = next + 1;
    }
    if (kind == 'H') {
      cursor_ = params.empty() ? 0 : (v[0] - 1) * cols_ + (v[1] - 1);
    } else if (kind == 'J') {
      std::fill(cells_.begin(), cells_.end(), "");
    } else if (kind == 'm') {
      for (size_t i = 0; i < v.size(); ++i) {
        const int p = v[i];
        if (p == 0) {
          fg_ = bg_ = "default";
          reverse_ = false;
        } else if (p == 7) {
          reverse_ = true;
        } else if (p == 38 || p == 48) {
          const size_t n = v[i + 1] == 5 ? 3 : 5;
          std::string colour;
          for (size_t j = i + 1; j < i + n; ++j) colour += std::to_string(v[j]) + ",";
          (p == 38 ? fg_ : bg_) = colour;
          i += n - 1;
        } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
          fg_ = "16:" + std::to_string(p < 90 ? p - 30 : p - 90 + 8);
        } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
          bg_ = "16:" + std::to_string(p < 100 ? p - 40 : p - 100 + 8);
        } else {
          FAIL() << "SGR " << p;
        }
      }
    }
  }

  int cols_;
  std::vector<std::string> cells_;
  int cursor_ = 0;
  std::string fg_ = "default", bg_ = "default";
  bool reverse_ = false;
};

// A strip of a busy source sliding down over a picture, a row a frame, as the attract loop's
// sweep does, in steps; then the same steps again.
std::vector<uint32_t> Sweep(int step) {
  constexpr uint32_t kColours[] = {0x102040, 0xE04010, 0xF0D020, 0x8020A0, 0x20C0C0, 0xFFFFFF, 0x000000};
  std::vector<uint32_t> frame(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) frame[y * kW + x] = kColours[(x / 9 + y / 7) % 4];
  }
  for (int y = 0; y < 17; ++y) {
    for (int x = 100; x < 220; ++x) {
      frame[(40 + step + y) * kW + x] = kColours[(x * x / 37 + y * 5) % 7] + static_cast<uint32_t>(y);
    }
  }
  return frame;
}

TEST(PictureRenderer, KeepsWhatItChoseForCellsSeenBeforeAndDrawsThemAlike) {
  for (const Colors colors : {Colors::kTruecolor, Colors::k256, Colors::k16}) {
    SCOPED_TRACE(static_cast<int>(colors));
    PictureRenderer renderer({colors, true, Graphics::kSymbols});
    renderer.Resize(120, 40, {});
    Terminal terminal(120, 40);
    std::string out;
    renderer.Render(Sweep(0).data(), &out);
    terminal.Apply(out);
    // The first frame: each cell asked about or, its pixels met before, reused.
    const uint64_t chosen_first = renderer.cells_chosen(), reused_first = renderer.cells_reused();
    EXPECT_EQ(chosen_first + reused_first, 107u * 40u);
    EXPECT_GT(chosen_first, 0u);
    for (int step = 1; step < 30; ++step) {
      out.clear();
      renderer.Render(Sweep(step).data(), &out);
      terminal.Apply(out);
    }
    // The strip's cells recur as it slides down a cell's height (5 rows).
    const uint64_t chosen = renderer.cells_chosen();
    EXPECT_GT(renderer.cells_reused() - reused_first, chosen - chosen_first) << "fewer reused than asked about";
    // The same steps again: libchafa is asked about nothing, and the bytes are the same.
    std::vector<std::string> first(30), again(30);
    for (int pass = 0; pass < 2; ++pass) {
      for (int step = 0; step < 30; ++step) {
        out.clear();
        renderer.Render(Sweep(step).data(), &out);
        terminal.Apply(out);
        (pass == 0 ? first : again)[step] = out;
      }
    }
    EXPECT_EQ(renderer.cells_chosen(), chosen);
    EXPECT_EQ(first, again);
    // What the pieces left on the screen is what drawing the last frame whole shows.
    Terminal whole(120, 40);
    renderer.Resize(120, 40, {});
    out.clear();
    renderer.Render(Sweep(29).data(), &out);
    whole.Apply(out);
    EXPECT_EQ(renderer.cells_chosen(), chosen);
    ASSERT_EQ(terminal.cells(), whole.cells());
    EXPECT_EQ(std::count(whole.cells().begin(), whole.cells().end(), ""), 120 * 40 - 107 * 40);
  }
}

}  // namespace
