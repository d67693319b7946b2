/*
 * Runs the opening transitions that copy the lower-left picture into the upper-left quadrant and
 * checks them from three sides: the planes and view at the end, the exact order of chosen copies,
 * and the area covered part way. The fixture paints distinct pictures first; LogPixels then
 * records a run and Copies reduces the log to the points copied to, in order. Each transition
 * counts in a step variable that the caller owns, which the first of the three tests also examines
 * afterwards.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "effects/transitions.h"
#include "tests/effects/pixel_log.h"
#include "tests/support/test_machine.h"

namespace {

using effects_testing::Copies;
using effects_testing::LogPixels;
using effects_testing::Planes;
using effects_testing::PlanesPixel;
using effects_testing::Point;
using effects_testing::SetPixel;
using platform::Event;

// The picture in view before the transition and the one below it that replaces it: no two
// neighbours share a colour, so a copy from the wrong place shows.
uint8_t Before(int x, int y) { return static_cast<uint8_t>((x * 13 + y * 59 + (x ^ y) * 5) % 241); }
// Flipping the top bit makes the two pictures differ at every pixel, 5 against 133 for instance,
// so a pixel that was not copied is told from one that was.
uint8_t After(int x, int y) { return static_cast<uint8_t>(Before(x, y) ^ 0x80); }
uint8_t Elsewhere(int x, int y) { return static_cast<uint8_t>(0x20 + (x * 3 + y * 7) % 97); }

bool InUpperLeft(const Point& p) { return p.x >= 0 && p.x < 320 && p.y >= 0 && p.y < 200; }

class OpeningTransitionTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    testing_support::ResetMachine(&host, true, "fast");
    // The whole 640 x 409 screen is filled first, because this would overwrite the two pictures if
    // it came after them.
    for (int y = 0; y < 409; ++y) {
      for (int x = 0; x < 640; ++x) SetPixel(x, y, Elsewhere(x, y));
    }
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        SetPixel(x, y, Before(x, y));
        SetPixel(x, y + 200, After(x, y));
      }
    }
  }

  bool ViewEndsOnLowerLeft() const {
    // The fields alone would not show that the view was really set, so the last view event must
    // agree; the list is tested for being empty before back() is used.
    const auto views = host.Events(Event::Kind::kView);
    return screen::Screen.ViewX == 0 && screen::Screen.ViewY == 200 && !views.empty() &&
           views.back().a == 0 && views.back().b == 200;
  }
};

bool Nowhere(int, int) { return false; }

struct OpeningCase {
  const char* name;
  void (*run)(uint16_t& step);
  // Repeated copies count too, so this can exceed the 64000 pixels of the quadrant, or equal it
  // while some pixels are left out.
  size_t copies;
  bool (*never_copied)(int x, int y);  // pixels of the upper-left quadrant left as they were
  bool writes_320_199;                 // the one write that lands beside the quadrant
  // For the bands and strips this is the last index inside a lane: 39 of 40 rows, 63 of 64
  // columns.
  uint16_t last_step;                  // the loop counter afterwards
};

// The gaps are part of the expected result. SpiralInward runs rings 0 to 98, and ring n makes 2 x
// (320 - 2n) + 2 x (200 - 2n) copies, its corners twice: 64152 in all, with rows 99 and 100 left
// alone from column 99 to 220. SpiralOutward grows from the middle row until its last ring spans
// columns 1 to 319 and rows 1 to 199, so column 0 and row 0 stay as they were.
const OpeningCase kOpeningCases[] = {
    {"CrossOutward", effects::OpenCrossOutward, 128400, Nowhere, false, 199},
    {"FallingDiagonals", effects::OpenFallingDiagonals, 65400, Nowhere, true, 199},
    {"RisingDiagonals", effects::OpenRisingDiagonals, 64200,
     [](int x, int y) { return x + y == 259; }, false, 199},
    {"CrossInward", effects::OpenCrossInward, 144400, Nowhere, true, 199},
    {"SpiralOutward", effects::OpenSpiralOutward, 64000,
     [](int x, int y) { return x == 0 || y == 0; }, false, 1},
    {"SpiralInward", effects::OpenSpiralInward, 64152,
     [](int x, int y) { return (y == 99 || y == 100) && x >= 99 && x <= 220; }, false, 98},
    {"HorizontalBands", effects::OpenHorizontalBands, 64000, Nowhere, false, 39},
    {"VerticalStrips", effects::OpenVerticalStrips, 64000, Nowhere, false, 63},
};

class EveryCopyingTransition : public OpeningTransitionTest,
                               public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(EveryCopyingTransition, CopiesTheLowerLeftPictureUpAndEndsWithItInView) {
  const OpeningCase& c = GetParam();
  std::vector<uint8_t> expected = Planes();
  uint16_t step = 0;
  const std::vector<Point> copies = Copies(LogPixels([&] { c.run(step); }));

  EXPECT_EQ(copies.size(), c.copies);
  size_t beside = 0;
  for (const Point& p : copies) {
    if (p == Point{320, 199}) {
      ++beside;
    } else {
      ASSERT_TRUE(InUpperLeft(p)) << "a copy lands on " << p;
    }
  }
  EXPECT_EQ(beside, c.writes_320_199 ? 1u : 0u);

  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t colour = c.never_copied(x, y) ? Before(x, y) : After(x, y);
      expected[(x & 3) * 65536u + y * 160 + x / 4] = colour;
    }
  }
  // Pixel (320, 199) is in plane 0 at byte 80 of its row. It takes the colour 200 rows below it,
  // which the loop above has not touched.
  if (c.writes_320_199) expected[0 * 65536u + 199 * 160 + 80] = PlanesPixel(expected, 320, 399);
  const std::vector<uint8_t> actual = Planes();
  size_t wrong = 0;
  // Only the first five differences are printed, but all are counted, since wrong++ runs at each
  // mismatch.
  for (size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i] && wrong++ < 5) {
      // Turns the index back into a pixel: 65537 is plane 1, offset 1, so (5, 0).
      const auto offset = static_cast<uint32_t>(i % 65536);
      ADD_FAILURE() << "pixel (" << (offset % 160) * 4 + i / 65536 << ", " << offset / 160
                    << ") is " << int{actual[i]} << ", not " << int{expected[i]};
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(ViewEndsOnLowerLeft());
  EXPECT_EQ(step, c.last_step);
}

INSTANTIATE_TEST_SUITE_P(Opening, EveryCopyingTransition, ::testing::ValuesIn(kOpeningCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OrderCase {
  const char* name;
  void (*run)(uint16_t& step);
  size_t first;  // index of the first copy compared
  std::vector<Point> (*expected)();
};

// The start indices follow from the phase lengths: diagonals of 1 to 200 pixels sum to 20100, and
// a phase that draws four of them at once makes 4 x 20100 copies, the last four of which begin at
// 4 x 20100 - 4.
const OrderCase kOrderCases[] = {
    {"CrossInwardFirstTwoPasses", effects::OpenCrossInward, 0,
     [] {
       // The first pass copies the four corners, the second a diagonal of two pixels beside each
       // corner.
       return std::vector<Point>{{319, 199}, {0, 0},   {319, 0},   {0, 199},
                                 {318, 199}, {1, 0},   {318, 0},   {0, 198},
                                 {319, 198}, {0, 1},   {319, 1},   {1, 199}};
     }},
    {"CrossOutwardFirstPassInterleavesFourLongLines", effects::OpenCrossOutward, 0,
     [] {
       std::vector<Point> v;
       for (int i = 0; i < 200; ++i) {
         v.insert(v.end(), {{120 + i, 199 - i}, {199 - i, i}, {120 + i, i}, {i, i}});
       }
       return v;
     }},
    {"CrossOutwardEndsItsCornerPhaseOnTheCorners", effects::OpenCrossOutward, 4 * 20100 - 4,
     [] { return std::vector<Point>{{319, 199}, {0, 0}, {319, 0}, {0, 199}}; }},
    {"FallingDiagonalsBandPhaseStartsBesideTheQuadrant", effects::OpenFallingDiagonals,
     2 * 20100,
     [] { return std::vector<Point>{{121, 0}, {255, 102}, {122, 1}, {0, 1}}; }},
    {"SpiralOutwardFirstRingIsTheMiddleRow", effects::OpenSpiralOutward, 0,
     [] {
       // This ring has no height, so both long sides are row 100 and both short sides a single
       // pixel: 121 + 1 + 121 + 1 = 244 copies.
       std::vector<Point> v;
       for (int x = 100; x <= 220; ++x) v.push_back({x, 100});
       v.push_back({220, 100});
       for (int x = 220; x >= 100; --x) v.push_back({x, 100});
       v.push_back({100, 100});
       return v;
     }},
    {"SpiralInwardFirstRingIsTheBorderClockwise", effects::OpenSpiralInward, 318,
     [] { return std::vector<Point>{{318, 0}, {319, 0}, {319, 0}, {319, 1}}; }},
    {"HorizontalBandsStepOrder", effects::OpenHorizontalBands, 0,
     [] { return std::vector<Point>{{319, 0}, {319, 80}, {0, 40}, {0, 120}, {319, 160}, {319, 1}}; }},
    {"VerticalStripsStepOrder", effects::OpenVerticalStrips, 0,
     [] { return std::vector<Point>{{0, 0}, {64, 199}, {128, 0}, {192, 199}, {256, 0}, {1, 0}}; }},
};

class CopyOrder : public OpeningTransitionTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CopyOrder, CopiesComeInTheirOrder) {
  const OrderCase& c = GetParam();
  uint16_t step = 0;
  const std::vector<Point> copies = Copies(LogPixels([&] { c.run(step); }));
  const std::vector<Point> expected = c.expected();
  // Without this check a short log would let the slice below run past its end.
  ASSERT_GE(copies.size(), c.first + expected.size());
  const std::vector<Point> actual(copies.begin() + static_cast<ptrdiff_t>(c.first),
                                  copies.begin() + static_cast<ptrdiff_t>(c.first + expected.size()));
  EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(Opening, CopyOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The band wipes seen part way: which pixels the first passes have covered.
struct ProgressCase {
  const char* name;
  void (*run)(uint16_t& step);
  size_t copies;
  bool (*covered)(int x, int y);
};

bool OddLane(int index) { return index % 2 == 0; }  // lanes 1, 3 and 5, counted from 0

// The counts end on whole passes, since part of a pass would leave some lanes one pixel ahead. 160
// passes of 200 copies fill the right half of bands 1, 3 and 5 and the left half of the other two.
const ProgressCase kProgressCases[] = {
    {"HorizontalBandsAfterOnePass", effects::OpenHorizontalBands, 200,
     [](int x, int y) { return OddLane(y / 40) ? x == 319 : x == 0; }},
    {"HorizontalBandsAfterHalfTheWidth", effects::OpenHorizontalBands, 160 * 200,
     [](int x, int y) { return OddLane(y / 40) ? x >= 160 : x < 160; }},
    {"VerticalStripsAfterOnePass", effects::OpenVerticalStrips, 320,
     [](int x, int y) { return OddLane(x / 64) ? y == 0 : y == 199; }},
    {"VerticalStripsAfterHalfTheHeight", effects::OpenVerticalStrips, 100 * 320,
     [](int x, int y) { return OddLane(x / 64) ? y < 100 : y >= 100; }},
};

class WipeProgress : public OpeningTransitionTest,
                     public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(WipeProgress, FirstPassesCoverTheirLanesOnce) {
  const ProgressCase& c = GetParam();
  uint16_t step = 0;
  const std::vector<Point> copies = Copies(LogPixels([&] { c.run(step); }));
  ASSERT_GE(copies.size(), c.copies);
  const std::set<Point> covered(copies.begin(), copies.begin() + static_cast<ptrdiff_t>(c.copies));
  // The set drops duplicates, so it keeps the full count only if these copies all went to
  // different pixels.
  EXPECT_EQ(covered.size(), c.copies) << "a pixel copied twice";
  std::set<Point> expected;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (c.covered(x, y)) expected.insert({x, y});
    }
  }
  EXPECT_EQ(covered, expected);
}

INSTANTIATE_TEST_SUITE_P(Opening, WipeProgress, ::testing::ValuesIn(kProgressCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
