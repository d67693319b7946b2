/*
 * Runs each closing transition under LogPixels and holds the accesses it logs, and the planes it
 * leaves, against a model worked out in the test itself. The fixture first fills all four planes
 * with non-zero bytes, so a write of colour 0 shows where it lands. The strip and band wipes share
 * one parameterised test; the diagonals and the random pixels are compared write by write with
 * computed points.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "effects/transitions.h"
#include "tests/effects/pixel_log.h"
#include "tests/support/test_machine.h"

namespace {

using effects_testing::LogPixels;
using effects_testing::PixelOp;
using effects_testing::Planes;
using effects_testing::Point;
using effects_testing::SetPixel;
using effects_testing::Writes;
using platform::pc;

bool InLowerLeft(int x, int y) { return x < 320 && y >= 200 && y < 400; }

// Every pixel of the virtual screen starts in a colour other than 0.
class ClosingTransitionTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    testing_support::ResetMachine(&host, true, "fast");
    Paint();
  }
  // Every byte of the planes, also those beyond the virtual screen.
  static void Paint() {
    for (unsigned plane = 0; plane < 4; ++plane) {
      for (uint32_t offset = 0; offset < 65536; ++offset) {
        // offset x 4 + plane is the pixel's running number, so the values cycle through 1 to 250
        // and never reach 0: number 249 gets 250, number 250 gets 1 again.
        pc.vga.SetPlaneByte(plane, static_cast<uint16_t>(offset), static_cast<uint8_t>(1 + (offset * 4 + plane) % 250));
      }
    }
  }
  static Point At(const PixelOp& op) { return {op.x(), op.y()}; }
};

struct WipeCase {
  const char* name;
  void (*run)();
  // Which pixels of the quadrant the first `early` writes turn into colour 0.
  size_t early;
  bool (*early_cover)(int x, int y);
};

bool OddLane(int index) { return index % 2 == 0; }  // lanes 1, 3 and 5, counted from 0

// A pass of the strips writes 320 pixels, one per column of five 64-wide strips; a pass of the
// bands writes 200, one per row of five 40-high bands. After 100 passes of the strips, lanes 1, 3
// and 5 are black from row 200 to 299 and the others from 300 to 399.
const WipeCase kWipeCases[] = {
    {"VerticalStripsFirstPass", effects::CloseVerticalStrips, 320,
     [](int x, int y) { return OddLane(x / 64) ? y == 200 : y == 399; }},
    {"VerticalStripsHalfway", effects::CloseVerticalStrips, 100 * 320,
     [](int x, int y) { return OddLane(x / 64) ? y < 300 : y >= 300; }},
    {"HorizontalBandsFirstPass", effects::CloseHorizontalBands, 200,
     [](int x, int y) { return OddLane((y - 200) / 40) ? x == 319 : x == 0; }},
    {"HorizontalBandsHalfway", effects::CloseHorizontalBands, 160 * 200,
     [](int x, int y) { return OddLane((y - 200) / 40) ? x >= 160 : x < 160; }},
};

class ClosingWipe : public ClosingTransitionTest, public ::testing::WithParamInterface<WipeCase> {};

TEST_P(ClosingWipe, ClearsEveryPixelOfTheQuadrantOnceAndNothingElse) {
  const WipeCase& c = GetParam();
  // Taken before the run; only the quadrant is set to 0 in it later, so a byte changed elsewhere
  // fails.
  std::vector<uint8_t> expected = Planes();
  const std::vector<PixelOp> ops = LogPixels(c.run);
  ASSERT_EQ(ops.size(), 64000u);
  std::set<Point> cleared;
  for (const PixelOp& op : ops) {
    ASSERT_TRUE(op.write) << "a closing transition reads a pixel";
    ASSERT_EQ(op.colour, 0);
    ASSERT_TRUE(InLowerLeft(op.x(), op.y())) << At(op);
    cleared.insert(At(op));
  }
  // With 64000 writes in all, 320 x 200 = 64000 distinct points mean that no pixel was written
  // twice.
  EXPECT_EQ(cleared.size(), 64000u);

  std::set<Point> first;
  for (size_t i = 0; i < c.early; ++i) first.insert(At(ops[i]));
  std::set<Point> expected_first;
  for (int y = 200; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (c.early_cover(x, y)) expected_first.insert({x, y});
    }
  }
  EXPECT_EQ(first, expected_first);

  for (int y = 200; y < 400; ++y) {
    // The planes follow one another, 65536 bytes each, with 160 bytes to a row: pixel (5, 200) is
    // at 65536 + 32000 + 1 = 97537.
    for (int x = 0; x < 320; ++x) expected[(x & 3) * 65536u + y * 160 + x / 4] = 0;
  }
  EXPECT_TRUE(Planes() == expected) << "a pixel outside the quadrant changed";
  EXPECT_EQ(screen::Screen.ViewY, 0) << "the view moved";
}

INSTANTIATE_TEST_SUITE_P(Closing, ClosingWipe, ::testing::ValuesIn(kWipeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClosingTransitionTest, VerticalStripsReadTheClockOnceAfterEachPass) {
  effects_testing::ResetWithProfile(&host,
                                    effects_testing::CountingProfile(&platform::Profile::time_of_day_ns));
  const uint64_t start_ns = pc.Now();
  effects::CloseVerticalStrips();
  // The profile makes a reading of the time of day cost a virtual second, so whole elapsed seconds
  // count the readings, one for each of the 200 rows.
  EXPECT_EQ((pc.Now() - start_ns) / 1'000'000'000u, 200u);
}

// The diagonal sweep, point by point as its two phases compute them.
std::vector<std::pair<int, int>> DiagonalPoints() {
  std::vector<std::pair<int, int>> points;
  // k + 1 steps of four points, for k from 400 down to 1, make 4 x 80600 = 322400 points.
  // Coordinates stay signed here: k = 400, i = 0 starts with (-81, 199), left of the screen.
  for (int k = 400; k >= 1; --k) {
    for (int i = 0; i <= k; ++i) {
      points.insert(points.end(),
                    {{i + 319 - k, 199 - i}, {k - i, i}, {i + 319 - k, i}, {i, 400 + i - k}});
    }
  }
  // These 60 x 200 x 4 = 48000 points all stay within columns 0 to 319 and rows 0 to 199.
  for (int k = 60; k >= 1; --k) {
    for (int i = 0; i <= 199; ++i) {
      points.insert(points.end(),
                    {{i + 120 - k, 199 - i}, {199 - i + k, i}, {i + 121 - k, i}, {i + k - 1, i}});
    }
  }
  return points;
}

// Where the 16-bit address arithmetic puts a point: plane and offset.
std::pair<unsigned, uint16_t> Landing(int x, int y) {
  // (-81, 199) turns into x = 65455, hence plane 3 and offset 31840 + 16363 = 48203, which is
  // pixel (175, 301) in the lower-left quadrant.
  const auto ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
  return {ux & 3u, static_cast<uint16_t>(uy * 160 + ux / 4)};
}

TEST_F(ClosingTransitionTest, DiagonalsWriteEveryComputedPointWhereverItLands) {
  const auto points = DiagonalPoints();
  ASSERT_EQ(points.size(), 322400u + 48000u);
  size_t outside = 0, landing_in_quadrant = 0, landing_beyond = 0;
  for (size_t i = 0; i < 322400; ++i) {
    const auto [x, y] = points[i];
    if (x >= 0 && y >= 0 && x < 640 && y < 409) continue;
    ++outside;
    const auto [plane, offset] = Landing(x, y);
    const int lx = (offset % 160) * 4 + static_cast<int>(plane), ly = offset / 160;
    if (offset >= effects_testing::kVirtualBytes) {
      ++landing_beyond;
    } else if (InLowerLeft(lx, ly)) {
      ++landing_in_quadrant;
    }
  }
  // These counts check the computed points before the transition runs, so that a slip in the model
  // is not taken for one in the transition.
  ASSERT_EQ(outside, 26943u);
  ASSERT_EQ(landing_in_quadrant, 13529u);
  ASSERT_EQ(landing_beyond, 64u);

  const std::vector<PixelOp> ops = LogPixels(effects::CloseDiagonals);
  ASSERT_EQ(ops.size(), points.size());
  std::vector<uint8_t> expected = Planes();
  for (size_t i = 0; i < ops.size(); ++i) {
    const auto [plane, offset] = Landing(points[i].first, points[i].second);
    ASSERT_TRUE(ops[i].write && ops[i].colour == 0 && ops[i].plane == plane && ops[i].offset == offset)
        << "write " << i << " of the point (" << points[i].first << ", " << points[i].second << ")";
  }
  for (const auto& [x, y] : points) {
    const auto [plane, offset] = Landing(x, y);
    expected[plane * 65536u + offset] = 0;
  }
  EXPECT_TRUE(Planes() == expected);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(testing_support::PixelAt(x, y), 0) << "(" << x << ", " << y << ")";
  }
  EXPECT_EQ(screen::Screen.ViewX, 0);
  EXPECT_EQ(screen::Screen.ViewY, 200);
}

TEST_F(ClosingTransitionTest, RandomPixelsDrawXThenYForEachOf62000Points) {
  const std::vector<uint8_t> before = Planes();
  // A copy of the generator from before the run replays the same numbers, provided that x is drawn
  // before y here too.
  platform::Random replica = pc.random();
  const uint64_t draws_before = pc.random().draws();
  const std::vector<PixelOp> ops = LogPixels(effects::CloseRandomPixels);
  EXPECT_EQ(pc.random().draws() - draws_before, 124000u);
  ASSERT_EQ(ops.size(), 62000u);
  // Points repeat, hence the set: a pixel escapes all 62000 draws with a chance of about
  // e^(-62000/64000) = 0.38.
  std::set<Point> drawn;
  for (size_t i = 0; i < ops.size(); ++i) {
    const int x = static_cast<int>(replica.Below(320));
    const int y = static_cast<int>(replica.Below(200)) + 200;
    ASSERT_EQ(At(ops[i]), (Point{x, y})) << "point " << i;
    ASSERT_TRUE(ops[i].write && ops[i].colour == 0);
    drawn.insert({x, y});
  }
  // About 38 % of the quadrant is never drawn.
  EXPECT_NEAR(static_cast<double>(64000 - drawn.size()) / 64000, 0.38, 0.01);
  std::vector<uint8_t> expected = before;
  for (const Point& p : drawn) expected[(p.x & 3) * 65536u + p.y * 160 + p.x / 4] = 0;
  EXPECT_TRUE(Planes() == expected);
}

}  // namespace
