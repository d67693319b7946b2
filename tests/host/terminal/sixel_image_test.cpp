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

TEST(SixelImage, AFrameOfMoreColoursThanRegistersTakesTheNearestOfACube) {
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
