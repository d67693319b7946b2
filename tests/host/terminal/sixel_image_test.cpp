// Sixel images of the frames: what a sixel terminal makes of the output is the frame scaled
// to the cells' pixels in its own colours, sent whole first and then only in the bands of
// cell rows that changed.
#include "host/terminal/sixel_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/host/terminal/image_terminals.h"

namespace {

using host::terminal::SixelImage;
using testing_support::AsShown;
using testing_support::SixelTerminal;

constexpr int kW = SixelImage::kWidth, kH = SixelImage::kHeight;

void ExpectShows(const SixelTerminal& t, const std::vector<uint32_t>& frame, int col, int row, int cols, int rows) {
  const int w = cols * t.cell_w, h = rows * t.cell_h;
  int wrong = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t want = AsShown(frame[(y * kH / h) * kW + x * kW / w]);
      if (t.pixels[static_cast<size_t>(row * t.cell_h + y) * t.width + col * t.cell_w + x] != want) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SixelImage, ShowsTheFrameInItsOwnColoursAndSendsAgainOnlyTheRowsThatChanged) {
  // 40 x 12 cells of 7 x 15 pixels from cell (3, 1): 280 x 180 pixels, not whole bands of six.
  SixelTerminal terminal{7, 15, 50 * 7, 14 * 15};
  SixelImage image;
  image.Place(3, 1, 40, 12, 7, 15);
  std::vector<uint32_t> frame(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) frame[y * kW + x] = static_cast<uint32_t>((x / 20) * 0x110000 + (y / 25) * 0x1100 + 0x40);
  }
  std::string out;
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  ExpectShows(terminal, frame, 3, 1, 40, 12);
  EXPECT_EQ(terminal.image_rows, std::vector<int>{1});
  EXPECT_EQ(terminal.most_registers, 16u * 8u) << "the frame's own colours";

  // Source rows 110 to 121 fall on cell rows 6 and 7 (of 12, from 0): those are sent again.
  for (int y = 110; y < 122; ++y) {
    for (int x = 0; x < kW; ++x) frame[y * kW + x] = 0xFF00FF;
  }
  out.clear();
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  ExpectShows(terminal, frame, 3, 1, 40, 12);
  EXPECT_EQ(terminal.image_rows, std::vector<int>{1 + 6});
  EXPECT_EQ(std::count(out.begin(), out.end(), '-'), (2 * 15 + 5) / 6) << "two cell rows' bands of six";

  out.clear();
  image.Draw(frame.data(), &out);
  EXPECT_EQ(out, "") << "nothing for a frame that did not change";
}

TEST(SixelImage, AFrameOfMoreColoursThanRegistersIsDitheredOntoACube) {
  SixelTerminal terminal{8, 16, 40 * 8, 25 * 16};
  SixelImage image;
  image.Place(0, 0, 40, 25, 8, 16);  // 320 x 400: every source pixel shown
  std::vector<uint32_t> frame(kW * kH);
  for (int i = 0; i < kW * kH; ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  std::string out;
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_LE(terminal.most_registers, 256u);
  double difference = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t a = terminal.pixels[static_cast<size_t>(y) * terminal.width + x], b = frame[(y / 2) * kW + x];
      for (int shift : {0, 8, 16}) difference += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
    }
  }
  EXPECT_LT(difference / (320.0 * 400 * 3), 26) << "within half a step of the cube";
}

// A terminal of 16 registers that draws no image past 1000 x 1000 (xterm -ti vt340 so
// configured), 160 x 50 cells of 10 x 20: the picture's 1600 x 1000 cells hold an image of
// 1000 x 750 at the cells nearest its centre, in 16 registers, in either look.
TEST(SixelImage, StaysWithinTheTerminalsLargestImageAndItsRegisters) {
  SixelTerminal terminal{10, 20, 160 * 10, 50 * 20};
  std::vector<uint32_t> frame(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) frame[y * kW + x] = static_cast<uint32_t>((x * 255 / kW) << 16 | (y * 255 / kH) << 8 | 0x80);
  }
  for (const bool look : {false, true}) {
    SCOPED_TRACE(look ? "the crt look" : "plain");
    SixelImage image(16, {1000, 1000});
    image.Place(0, 0, 160, 50, 10, 20, look);
    EXPECT_EQ(image.width(), 1000);
    EXPECT_EQ(image.height(), 750);
    EXPECT_EQ(image.x(), 30) << "(1600 - 1000) / 2 pixels from the left";
    EXPECT_EQ(image.y(), 6) << "(1000 - 750) / 2 pixels from the top, at the nearest cell";
    EXPECT_EQ(image.cols(), 100);
    EXPECT_EQ(image.rows(), 38) << "the last one part filled";
    // The look's picture at the image's size: the same gradient.
    std::vector<uint32_t> picture(1000 * 750);
    for (int y = 0; y < 750; ++y) {
      for (int x = 0; x < 1000; ++x) picture[y * 1000 + x] = frame[(y * kH / 750) * kW + x * kW / 1000];
    }
    const std::vector<uint32_t>& drawn = look ? picture : frame;
    std::string out;
    image.Draw(drawn.data(), &out);
    ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
    EXPECT_LE(terminal.widest, 1000);
    EXPECT_LE(terminal.tallest, 750);
    EXPECT_LT(terminal.highest_register, 16);
    // Each 8 x 8 block of the dither's matrix gives back the block's mean colour.
    int outside = 0, off = 0;
    for (int y = 0; y < terminal.height; ++y) {
      for (int x = 0; x < terminal.width; ++x) {
        const int ix = x - 300, iy = y - 120;
        if (ix < 0 || iy < 0 || ix >= 1000 || iy >= 750) outside += terminal.pixels[static_cast<size_t>(y) * terminal.width + x] != 0xDEADBE;
      }
    }
    for (int by = 0; by + 8 <= 750; by += 8) {
      for (int bx = 0; bx + 8 <= 1000; bx += 8) {
        for (int shift : {0, 8, 16}) {
          int shown = 0, want = 0;
          for (int y = by; y < by + 8; ++y) {
            for (int x = bx; x < bx + 8; ++x) {
              shown += terminal.pixels[static_cast<size_t>(120 + y) * terminal.width + 300 + x] >> shift & 0xFF;
              want += picture[y * 1000 + x] >> shift & 0xFF;
            }
          }
          off += std::abs(shown - want) > 64 * 12;
        }
      }
    }
    EXPECT_EQ(outside, 0) << "nothing drawn beside the image";
    EXPECT_EQ(off, 0) << "blocks whose mean is not the gradient's, dithered onto 2 x 4 x 2 levels";

    // A change is sent in the bands of its cell rows, the last one no taller than the image.
    for (int x = 0; x < 1000 * 10; ++x) picture[740 * 1000 + x] = 0xFFFFFF;
    for (int x = 0; x < kW * 2; ++x) frame[(kH - 2) * kW + x] = 0xFFFFFF;
    out.clear();
    image.Draw(drawn.data(), &out);
    ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
    EXPECT_EQ(terminal.image_rows, std::vector<int>{6 + 37});
    EXPECT_EQ(terminal.pixels[static_cast<size_t>(120 + 745) * terminal.width + 800], 0xFFFFFFu);
    for (int y = kH - 2; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) frame[y * kW + x] = static_cast<uint32_t>((x * 255 / kW) << 16 | (y * 255 / kH) << 8 | 0x80);
    }
  }
}

}  // namespace

namespace {

// The crt look's dither onto the 6 x 7 x 6 cube: a colour of the cube stays itself at every
// place; any other is made of the two levels around it in each channel, in shares that give
// it back on average over the 8 x 8 matrix (to the matrix's 1/64 of a step).
TEST(SixelImage, TheLooksDitherKeepsTheCubesColoursAndEveryColoursMean) {
  const uint32_t colours[] = {0x000000, 0xFFFFFF, 0x3355CC, 0x010101, 0xFEFEFE, 0x808080, 0x7F2A93, 0xC0FFEE, 0x123456};
  for (const uint32_t rgb : colours) {
    SCOPED_TRACE(testing::Message() << std::hex << rgb);
    double sum[3] = {};
    bool on_cube = true;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint32_t d = SixelImage::Dithered(rgb, x, y);
        EXPECT_EQ(SixelImage::Dithered(rgb, x + 8, y + 16), d) << "a function of the place in the matrix";
        EXPECT_EQ(SixelImage::DitheredRegister(rgb, x, y), SixelImage::DitheredRegister(d, 0, 0));
        EXPECT_LT(SixelImage::DitheredRegister(rgb, x, y), 6 * 7 * 6);
        for (int ch = 0; ch < 3; ++ch) {
          const int levels = ch == 1 ? 7 : 6, shift = 16 - 8 * ch;
          const int c = rgb >> shift & 0xFF, v = d >> shift & 0xFF;
          const int step = 255 / (levels - 1);
          EXPECT_LE(std::abs(v - c), step + 1) << "one of the two levels around it";
          sum[ch] += v;
        }
        on_cube = on_cube && d == SixelImage::Dithered(rgb, 0, 0);
      }
    }
    for (int ch = 0; ch < 3; ++ch) {
      const int c = rgb >> (16 - 8 * ch) & 0xFF;
      EXPECT_NEAR(sum[ch] / 64, c, 51.0 / 64 + 0.5) << "channel " << ch;
    }
    if (rgb == 0x000000 || rgb == 0xFFFFFF || rgb == 0x3355CC) EXPECT_TRUE(on_cube) << "a colour of the cube";
  }
}

}  // namespace
