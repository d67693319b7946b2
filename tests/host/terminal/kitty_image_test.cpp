// Kitty's image of the frames: what a kitty terminal makes of the output is the frame, sent
// whole first and then only where it changed, in chunks the protocol takes.
#include "host/terminal/kitty_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/host/terminal/image_terminals.h"

namespace {

using host::terminal::KittyImage;
using testing_support::KittyTerminal;

constexpr int kW = KittyImage::kWidth, kH = KittyImage::kHeight;

std::vector<uint32_t> Noise(uint32_t seed) {
  std::vector<uint32_t> frame(kW * kH);
  for (auto& p : frame) {
    seed = seed * 1664525u + 1013904223u;
    p = seed >> 8;
  }
  return frame;
}

TEST(KittyImage, SendsTheWholeFrameFirstThenOnlyTheBandsThatChanged) {
  KittyImage image;
  KittyTerminal terminal;
  image.Place(6, 1, 107, 40);
  std::vector<uint32_t> frame = Noise(1);  // incompressible: many chunks
  std::string out;
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image, frame);
  EXPECT_EQ(terminal.placed.at("c"), "107");
  EXPECT_EQ(terminal.placed.at("r"), "40");
  EXPECT_EQ(terminal.placed.at("z"), "-2") << "under the status lines' backing";
  EXPECT_EQ(terminal.placed.at("C"), "1") << "the cursor stays";
  EXPECT_NE(out.find("\x1b[2;7H\x1b_G"), std::string::npos) << "placed at the picture's first cell";

  // Two bands: rows 50 to 59 in columns 100 to 149, and row 199 at its last pixel.
  for (int y = 50; y < 60; ++y) {
    for (int x = 100; x < 150; ++x) frame[y * kW + x] ^= 0x808080;
  }
  frame[kW * kH - 1] ^= 1;
  out.clear();
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.image, frame);
  ASSERT_EQ(terminal.edits.size(), 2u);
  EXPECT_NE(terminal.edits[0].find("x=100,y=50,s=50,v=10"), std::string::npos) << terminal.edits[0];
  EXPECT_NE(terminal.edits[1].find("x=319,y=199,s=1,v=1"), std::string::npos) << terminal.edits[1];
  EXPECT_EQ(terminal.deletes, 1);

  out.clear();
  image.Draw(frame.data(), &out);
  EXPECT_EQ(out, "") << "nothing for a frame that did not change";

  // A new place: deleted and sent whole again.
  image.Place(0, 0, 80, 30);
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  EXPECT_EQ(terminal.deletes, 2);
  EXPECT_EQ(terminal.placed.at("c"), "80");
  EXPECT_EQ(terminal.image, frame);
  EXPECT_TRUE(terminal.edits.empty());
}

// A band that compresses to more than a chunk goes as pieces of its rows, each one chunk.
TEST(KittyImage, ABandTooBigForAChunkIsSentAsEditsOfOneChunk) {
  KittyImage image;
  KittyTerminal terminal;
  image.Place(0, 0, 80, 30);
  std::vector<uint32_t> frame(kW * kH, 0x203040);
  std::string out;
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));
  const std::vector<uint32_t> noise = Noise(2);
  std::copy(noise.begin() + 40 * kW, noise.begin() + 140 * kW, frame.begin() + 40 * kW);
  frame[150 * kW + 7] = 0;  // a band of one pixel after it
  out.clear();
  image.Draw(frame.data(), &out);
  ASSERT_NO_FATAL_FAILURE(terminal.Take(out));  // fails on an edit of more than one chunk
  EXPECT_EQ(terminal.image, frame);
  EXPECT_GT(terminal.edits.size(), 100u * kW * 3 / (KittyImage::kChunk / 4 * 3));
  EXPECT_NE(terminal.edits.back().find("x=7,y=150,s=1,v=1"), std::string::npos);
}

}  // namespace
