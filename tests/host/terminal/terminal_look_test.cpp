// The crt look in the terminal's images: kitty's image is the look's picture at the cells'
// size in device pixels, sixel's the look's picture in its own colours while they fit the
// registers and else dithered onto the cube (sixel_image.h); only the rows that changed
// are sent again, and a change of look draws the whole image. The plain look is drawn as
// it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/render/look.h"
#include "host/terminal/picture_renderer.h"
#include "host/terminal/sixel_image.h"
#include "host/terminal/terminal_drawer.h"
#include "tests/host/terminal/image_terminals.h"

namespace host::terminal {
namespace {

constexpr int kW = PictureRenderer::kFrameWidth, kH = PictureRenderer::kFrameHeight;

// The module's renderer, linked in.
class LinkedRenderer final : public FrameRenderer {
 public:
  explicit LinkedRenderer(Graphics graphics) : renderer_(RenderMode{.graphics = graphics}) {}
  void Resize(int cols, int rows, PixelSize cell) override { renderer_.Resize(cols, rows, cell); }
  void Render(const uint32_t* frame, std::string* out) override { renderer_.Render(frame, out); }
  PixelSize ImageSize() const override { return renderer_.ImageSize(); }
  void RenderPicture(const uint32_t* picture, int first_row, int end_row, std::string* out) override {
    renderer_.RenderPicture(picture, first_row, end_row, out);
  }
  const CellRect& rect() const { return renderer_.rect(); }

 private:
  PictureRenderer renderer_;
};

// A frame of many colours: bands of a gradient palette, a different index every few pixels.
TerminalPicture Colourful(Look look) {
  TerminalPicture picture;
  picture.look = look;
  for (int i = 0; i < 256; ++i) {
    picture.palette[i] = static_cast<uint32_t>(i) << 16 | static_cast<uint32_t>((i * 7) & 0xFF) << 8 |
                         static_cast<uint32_t>(255 - i);
  }
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) picture.indices[y * kW + x] = static_cast<uint8_t>(x / 3 + (y / 5) * 11);
  }
  return picture;
}

// A frame of two colours: a grey field with a black square.
TerminalPicture Plain(Look look) {
  TerminalPicture picture;
  picture.look = look;
  picture.palette[1] = 0x808080;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) picture.indices[y * kW + x] = (x >= 100 && x < 140 && y >= 60 && y < 100) ? 0 : 1;
  }
  return picture;
}

std::vector<uint32_t> Xrgb(const TerminalPicture& picture) {
  std::vector<uint32_t> out(kW * kH);
  for (int i = 0; i < kW * kH; ++i) out[i] = picture.palette[picture.indices[i]];
  return out;
}

std::vector<uint32_t> LookOf(const TerminalPicture& picture, PixelSize size) {
  std::vector<uint32_t> out(static_cast<size_t>(size.width) * size.height);
  RenderCrt(Xrgb(picture).data(), kW, kH, size.width, size.height, out.data());
  return out;
}

TEST(TerminalLook, KittyShowsTheLooksPictureAtTheCellsPixelsAndSendsOnlyWhatChanged) {
  LinkedRenderer renderer(Graphics::kKitty);
  renderer.Resize(80, 25, {9, 18});
  const PixelSize size = renderer.ImageSize();
  EXPECT_EQ(size.width, renderer.rect().cols * 9);
  EXPECT_EQ(size.height, renderer.rect().rows * 18);
  TerminalPainter painter;
  testing_support::KittyTerminal terminal;
  TerminalPicture picture = Colourful(Look::kCrt);
  std::string out;
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  ASSERT_EQ(terminal.width, size.width);
  ASSERT_EQ(terminal.height, size.height);
  EXPECT_EQ(terminal.placed.at("c"), std::to_string(renderer.rect().cols)) << "shown one for one on the cells";
  EXPECT_TRUE(terminal.image == LookOf(picture, size));

  // Rows 100 to 109 change: only the output rows of their lines (and the neighbours' beams)
  // are sent, in edits of the image shown.
  for (int y = 100; y < 110; ++y) {
    for (int x = 0; x < kW; ++x) picture.indices[y * kW + x] ^= 0x55;
  }
  out.clear();
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.wholes, 0);
  ASSERT_FALSE(terminal.edits.empty());
  for (const std::string& edit : terminal.edits) {
    const auto keys = testing_support::KittyTerminal::Keys(edit);
    EXPECT_GE(std::stoi(keys.at("y")), 99 * size.height / kH) << edit;
    EXPECT_LE(std::stoi(keys.at("y")) + std::stoi(keys.at("v")), 111 * size.height / kH + 1) << edit;
  }
  EXPECT_TRUE(terminal.image == LookOf(picture, size));
  out.clear();
  painter.Paint(renderer, picture, &out);
  EXPECT_EQ(out, "") << "nothing for a picture that did not change";

  // The plain look: the frame's own 320 x 200 pixels, sent whole; the crt look again: whole.
  picture.look = Look::kPlain;
  out.clear();
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.wholes, 1);
  EXPECT_TRUE(terminal.image == Xrgb(picture));
  picture.look = Look::kCrt;
  out.clear();
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.wholes, 1);
  EXPECT_EQ(terminal.width, size.width);
  EXPECT_TRUE(terminal.image == LookOf(picture, size));

  // A cell size the terminal did not tell: the VGA's text cell.
  renderer.Resize(80, 25, {0, 0});
  EXPECT_EQ(renderer.ImageSize().width, renderer.rect().cols * PictureRenderer::kDefaultCell.width);
  EXPECT_EQ(renderer.ImageSize().height, renderer.rect().rows * PictureRenderer::kDefaultCell.height);
}

TEST(TerminalLook, ThePlainLookIsDrawnAsTheFramesOwnPixelsInEveryMode) {
  for (Graphics graphics : {Graphics::kKitty, Graphics::kSixel, Graphics::kSymbols}) {
    SCOPED_TRACE(static_cast<int>(graphics));
    LinkedRenderer painted(graphics);
    PictureRenderer direct(RenderMode{.graphics = graphics});
    painted.Resize(60, 20, {8, 16});
    direct.Resize(60, 20, {8, 16});
    TerminalPainter painter;
    for (TerminalPicture picture : {Colourful(Look::kPlain), Plain(Look::kPlain)}) {
      std::string a, b;
      painter.Paint(painted, picture, &a);
      direct.Render(Xrgb(picture).data(), &b);
      EXPECT_EQ(a, b);
    }
  }
  // Symbols draw every look plain.
  LinkedRenderer painted(Graphics::kSymbols);
  PictureRenderer direct(RenderMode{.graphics = Graphics::kSymbols});
  painted.Resize(60, 20, {8, 16});
  direct.Resize(60, 20, {8, 16});
  TerminalPainter painter;
  std::string a, b;
  painter.Paint(painted, Colourful(Look::kCrt), &a);
  direct.Render(Xrgb(Colourful(Look::kCrt)).data(), &b);
  EXPECT_EQ(a, b);
}

// What the sixel image should show of the look's picture: its own colours, or dithered.
std::vector<uint32_t> SixelOf(const std::vector<uint32_t>& look, PixelSize size, bool exact) {
  std::vector<uint32_t> out(look.size());
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const uint32_t rgb = look[static_cast<size_t>(y) * size.width + x];
      out[static_cast<size_t>(y) * size.width + x] =
          testing_support::AsShown(exact ? rgb : SixelImage::Dithered(rgb, x, y));
    }
  }
  return out;
}

std::vector<uint32_t> Shown(const testing_support::SixelTerminal& t, const CellRect& rect, PixelSize size) {
  std::vector<uint32_t> out;
  for (int y = 0; y < size.height; ++y) {
    const size_t at = static_cast<size_t>(rect.y * t.cell_h + y) * t.width + rect.x * t.cell_w;
    out.insert(out.end(), t.pixels.begin() + at, t.pixels.begin() + at + size.width);
  }
  return out;
}

TEST(TerminalLook, SixelShowsTheLooksPictureExactlyWhileItFitsTheRegistersElseDithered) {
  LinkedRenderer renderer(Graphics::kSixel);
  renderer.Resize(100, 31, {7, 15});  // 700 x 450 pixels: the grille's columns, not the gaps
  const CellRect rect = renderer.rect();
  const PixelSize size = renderer.ImageSize();
  ASSERT_EQ(size.width, rect.cols * 7);
  testing_support::SixelTerminal terminal{7, 15, 100 * 7, 31 * 15};
  TerminalPainter painter;
  std::string out;

  // Two colours make some tens in the look: exact.
  TerminalPicture picture = Plain(Look::kCrt);
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image_rows, std::vector<int>{rect.y});
  EXPECT_TRUE(Shown(terminal, rect, size) == SixelOf(LookOf(picture, size), size, true));

  // A band of many colours: the picture no longer fits and is drawn whole, dithered.
  const TerminalPicture colourful = Colourful(Look::kCrt);
  picture.palette = colourful.palette;
  for (int i = 150 * kW; i < 170 * kW; ++i) picture.indices[i] = colourful.indices[i];
  out.clear();
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image_rows, std::vector<int>{rect.y});
  EXPECT_LE(terminal.most_registers, 256u);
  EXPECT_TRUE(Shown(terminal, rect, size) == SixelOf(LookOf(picture, size), size, false));

  // While dithered only the cells that changed are sent, in bands of cell rows as wide as
  // their changed cells; the dither goes on across them.
  for (int y = 20; y < 24; ++y) {
    for (int x = 160; x < 200; ++x) picture.indices[y * kW + x] ^= 0x0F;
  }
  out.clear();
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  ASSERT_FALSE(terminal.image_rows.empty());
  EXPECT_GT(terminal.image_rows.front(), rect.y);
  EXPECT_LT(terminal.image_rows.back(), rect.y + rect.rows / 4);
  EXPECT_GT(terminal.image_cols.front(), rect.x + rect.cols / 3);
  EXPECT_TRUE(Shown(terminal, rect, size) == SixelOf(LookOf(picture, size), size, false));

  // Few colours again: drawn whole in them.
  picture = Plain(Look::kCrt);
  out.clear();
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image_rows, std::vector<int>{rect.y});
  EXPECT_TRUE(Shown(terminal, rect, size) == SixelOf(LookOf(picture, size), size, true));

  // The plain look: the frame scaled in its own colours, whole.
  picture.look = Look::kPlain;
  out.clear();
  painter.Paint(renderer, picture, &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image_rows, std::vector<int>{rect.y});
  EXPECT_EQ(terminal.pixels[static_cast<size_t>(rect.y * 15) * terminal.width + rect.x * 7], 0x808080u);
}

}  // namespace
}  // namespace host::terminal
