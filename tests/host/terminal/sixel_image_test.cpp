// Sixel images of the frames: what a sixel terminal makes of the output is the frame scaled
// to the cells' pixels in its own colours, sent whole first and then only in the bands of
// cell rows that changed.
#include "host/terminal/sixel_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using host::terminal::SixelImage;

constexpr int kW = SixelImage::kWidth, kH = SixelImage::kHeight;

// A sixel terminal's screen of pixels, cells of cell_w x cell_h.
struct SixelTerminal {
  int cell_w, cell_h, width, height;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xDEADBE);
  std::vector<int> image_rows;  // the cell row of each image of the last output
  size_t most_registers = 0;

  void Take(const std::string& out) {
    image_rows.clear();
    const std::regex image(R"(\x1b\[([0-9]+);([0-9]+)H\x1bP0;1;0q"1;1;([0-9]+);([0-9]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), image); it != std::sregex_iterator(); ++it) {
      const int row = std::stoi((*it)[1]) - 1, col = std::stoi((*it)[2]) - 1;
      const int w = std::stoi((*it)[3]), h = std::stoi((*it)[4]);
      image_rows.push_back(row);
      const size_t start = it->position() + it->length();
      const size_t end = out.find("\x1b\\", start);
      ASSERT_NE(end, std::string::npos);
      Draw(out.substr(start, end - start), col * cell_w, row * cell_h, w, h);
    }
  }

  void Draw(const std::string& data, int x0, int y0, int w, int h) {
    std::map<int, uint32_t> registers;
    uint32_t colour = 0;
    int x = 0, band = 0;
    for (size_t i = 0; i < data.size();) {
      const char c = data[i];
      auto number = [&] {
        int v = 0;
        while (i < data.size() && std::isdigit(static_cast<unsigned char>(data[i]))) v = v * 10 + (data[i++] - '0');
        return v;
      };
      if (c == '#') {
        ++i;
        const int reg = number();
        if (i < data.size() && data[i] == ';') {
          std::vector<int> p;
          while (i < data.size() && data[i] == ';') {
            ++i;
            p.push_back(number());
          }
          ASSERT_EQ(p.size(), 4u);
          ASSERT_EQ(p[0], 2) << "RGB";
          auto channel = [](int percent) { return static_cast<uint32_t>(std::lround(percent * 255 / 100.0)); };
          registers[reg] = channel(p[1]) << 16 | channel(p[2]) << 8 | channel(p[3]);
        }
        ASSERT_TRUE(registers.count(reg)) << "register " << reg << " used before it is defined";
        colour = registers[reg];
        continue;
      }
      int count = 1;
      if (c == '!') {
        ++i;
        count = number();
      }
      const char s = data[i++];
      if (s == '$') {
        x = 0;
      } else if (s == '-') {
        x = 0;
        ++band;
      } else {
        ASSERT_GE(s, '?');
        ASSERT_LE(s, '~');
        for (int k = 0; k < count; ++k, ++x) {
          for (int bit = 0; bit < 6; ++bit) {
            if (((s - '?') >> bit & 1) == 0) continue;
            const int y = band * 6 + bit;
            ASSERT_LT(x, w);
            ASSERT_LT(y, h) << "a pixel below the image";
            pixels[static_cast<size_t>(y0 + y) * width + x0 + x] = colour;
          }
        }
      }
    }
    most_registers = std::max(most_registers, registers.size());
  }
};

// The frame as the terminal should show it: each pixel the source pixel at its place, its
// channels as sixel's percentages carry them.
uint32_t AsShown(uint32_t rgb) {
  auto c = [](uint32_t v) {
    const int percent = static_cast<int>((v * 100 + 127) / 255);
    return static_cast<uint32_t>(std::lround(percent * 255 / 100.0));
  };
  return c(rgb >> 16 & 0xFF) << 16 | c(rgb >> 8 & 0xFF) << 8 | c(rgb & 0xFF);
}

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
