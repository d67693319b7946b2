// The picture's place on a surface: whole rows, 4:3, centred.
#include <gtest/gtest.h>

#include "host/realtime/geometry.h"

namespace {

using host::Rect;

TEST(PictureGeometry, FitPicture) {
  struct Case {
    int out_w, out_h;
    bool aspect;
    Rect rect;
  };
  const Case cases[] = {
      {1600, 1200, true, {0, 0, 1600, 1200}},    // 5 x 6
      {1920, 1080, true, {293, 40, 1333, 1000}},  // 5 rows a row
      {1920, 1200, true, {160, 0, 1600, 1200}},
      {640, 400, false, {0, 0, 640, 400}},
      {700, 450, false, {30, 25, 640, 400}},
      {1000, 300, true, {366, 50, 267, 200}},    // wide and low: bars at the sides
      {267, 1000, true, {0, 400, 267, 200}},     // narrow and tall: bars above and below
      {266, 1000, true, {0, 400, 266, 200}},     // one column short of one row a row
      {160, 100, false, {0, 0, 160, 100}},       // below one row a row: shrunk, shape kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::FitPicture(320, 200, c.out_w, c.out_h, c.aspect), c.rect)
        << c.out_w << " x " << c.out_h << (c.aspect ? " 4:3" : " square");
  }
  // Every size keeps whole rows and stays inside.
  for (int w = 100; w < 2000; w += 37) {
    for (int h = 100; h < 1300; h += 41) {
      const Rect r = host::FitPicture(320, 200, w, h, true);
      ASSERT_LE(r.x + r.w, w);
      ASSERT_LE(r.y + r.h, h);
      if (h >= 200 && w >= 267) {
        ASSERT_EQ(r.h % 200, 0) << w << " x " << h;
      }
    }
  }
}

TEST(PictureGeometry, StartingSizes) {
  EXPECT_EQ(host::PictureSize(320, 200, 6, true), (host::Size{1600, 1200}));
  EXPECT_EQ(host::PictureSize(320, 200, 2, false), (host::Size{640, 400}));
  EXPECT_EQ(host::PictureSize(320, 200, 3, true), (host::Size{800, 600}));
  // 1920 x 1080 less a tenth for borders and panels: 4 rows a row (1067 x 800).
  EXPECT_EQ(host::LargestScale(320, 200, 1920, 1080, true), 4);
  EXPECT_EQ(host::LargestScale(320, 200, 1920, 1080, false), 4);
  EXPECT_EQ(host::LargestScale(320, 200, 300, 200, true), 1);
}

}  // namespace
