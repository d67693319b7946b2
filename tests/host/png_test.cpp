// Indexed PNG files as screenshots, dumps and recorded frames use them.
#include "host/files/png.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_machine.h"

namespace {

TEST(Png, IndexedImageWithPixelShapeReadsBackAsWritten) {
  const std::string dir = testing_support::MakeTempDir("png");
  host::IndexedImage image;
  image.width = 5;
  image.height = 3;
  image.pixels = {0, 1, 2, 3, 255, 4, 4, 4, 4, 4, 9, 8, 7, 6, 5};
  image.palette.resize(256);
  // Red, green and blue differ, so swapped channels would show. High entries carry past 24 bits
  // and are masked: entry 255 comes to 0x10100FD and is kept as 0x0100FD.
  for (int i = 0; i < 256; ++i) image.palette[i] = static_cast<uint32_t>(i * 0x010203) & 0xFFFFFF;
  // The second pass writes a 0 by 0 shape over the same path, so nothing of the first file's 6 by
  // 5 may remain.
  for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{6, 5}, {0, 0}}) {
    image.pixels_per_unit_x = x;
    image.pixels_per_unit_y = y;
    const std::string path = dir + "/image.png";
    ASSERT_EQ(host::WritePng(path, image), "");
    host::IndexedImage back;
    ASSERT_EQ(host::ReadIndexedPng(path, &back), "");
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(back.palette, image.palette);
    EXPECT_EQ(back.pixels_per_unit_x, x);
    EXPECT_EQ(back.pixels_per_unit_y, y);
  }
}

}  // namespace
