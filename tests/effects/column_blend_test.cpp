#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "effects/transitions.h"
#include "tests/effects/pixel_log.h"
#include "tests/support/test_machine.h"

namespace {

using effects_testing::LogPixels;
using effects_testing::PixelOp;
using effects_testing::Point;
using effects_testing::SetPixel;
using effects_testing::Writes;
using platform::pc;

constexpr uint64_t kSecondNs = 1'000'000'000;

// Never 0, so that every pixel can also start one index below its target.
uint8_t Target(int x, int y) { return static_cast<uint8_t>(1 + (x * 13 + y * 59 + (x ^ y) * 5) % 241); }

// Every key-waiting test costs a virtual second, so the elapsed seconds count them.
class ColumnBlendTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    effects_testing::ResetWithProfile(&host, effects_testing::CountingProfile(&platform::Profile::key_test_ns));
  }

  // The lower-left quadrant holds Target; the upper-left one current(x, y).
  template <typename Current>
  void Draw(Current current) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        SetPixel(x, y, current(x, y));
        SetPixel(x, y + 200, Target(x, y));
      }
    }
  }

  // Runs the blend, counting its key-waiting tests.
  std::vector<PixelOp> Run() {
    const uint64_t start_ns = pc.Now();
    auto ops = LogPixels(effects::OpenColumnBlend);
    key_tests = (pc.Now() - start_ns) / kSecondNs;
    return ops;
  }

  bool UpperLeftMatchesLowerLeft() const {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (testing_support::PixelAt(x, y) != Target(x, y)) return false;
      }
    }
    return true;
  }

  bool ViewOnLowerLeft() const { return screen::Screen.ViewX == 0 && screen::Screen.ViewY == 200; }

  uint64_t key_tests = 0;
};

uint8_t Midpoint(int a, int b) { return static_cast<uint8_t>((a + b + 1) / 2); }

TEST_F(ColumnBlendTest, DistantColoursTakeTwoSweepsOfMidpointsThenTargets) {
  Draw([](int x, int y) { return static_cast<uint8_t>(Target(x, y) ^ 0x80); });
  const std::vector<PixelOp> ops = Run();
  const std::vector<PixelOp> writes = Writes(ops);

  ASSERT_EQ(writes.size(), 128000u);
  EXPECT_EQ(ops.size(), 128000u + 2 * 128000u);
  for (size_t i = 0; i < writes.size(); ++i) {
    const int x = writes[i].x(), y = writes[i].y();
    ASSERT_TRUE(x < 320 && y < 200) << "write at (" << x << ", " << y << ")";
    const uint8_t expected = i < 64000 ? Midpoint(Target(x, y), Target(x, y) ^ 0x80) : Target(x, y);
    ASSERT_EQ(writes[i].colour, expected) << "write " << i << " at (" << x << ", " << y << ")";
  }
  for (const PixelOp& op : ops) {
    ASSERT_TRUE(op.x() < 320 && op.y() < 400) << "read at (" << op.x() << ", " << op.y() << ")";
  }
  // Pairs (318, 1), (316, 3), ..., the even column downward, the odd one upward.
  EXPECT_EQ((Point{writes[0].x(), writes[0].y()}), (Point{318, 0}));
  EXPECT_EQ((Point{writes[199].x(), writes[199].y()}), (Point{318, 199}));
  EXPECT_EQ((Point{writes[200].x(), writes[200].y()}), (Point{1, 199}));
  EXPECT_EQ((Point{writes[399].x(), writes[399].y()}), (Point{1, 0}));
  EXPECT_EQ((Point{writes[400].x(), writes[400].y()}), (Point{316, 0}));
  EXPECT_EQ((Point{writes[63999].x(), writes[63999].y()}), (Point{319, 0}));
  EXPECT_EQ(key_tests, 322u);
  EXPECT_TRUE(UpperLeftMatchesLowerLeft());
  EXPECT_TRUE(ViewOnLowerLeft());
}

// Rounding of the midpoint: the pixel's writes in the first and the second sweep.
struct BlendCase {
  uint8_t current, target;
  std::vector<uint8_t> writes;
};

TEST_F(ColumnBlendTest, MidpointsRoundUpAndTheSecondSweepReachesTheTarget) {
  const BlendCase cases[] = {
      {11, 10, {11, 10}},  {10, 11, {11}},      {0, 255, {128, 255}},
      {255, 0, {128, 0}},  {10, 13, {12, 13}},  {13, 10, {12, 10}},
      {200, 200, {}},
  };
  // Each case in an even and in an odd column; every other pixel is far from its target.
  std::map<Point, const BlendCase*> placed;
  for (size_t i = 0; i < std::size(cases); ++i) {
    placed[{static_cast<int>(10 + 2 * i), static_cast<int>(20 + i)}] = &cases[i];
    placed[{static_cast<int>(101 + 2 * i), static_cast<int>(150 - i)}] = &cases[i];
  }
  Draw([](int x, int y) { return static_cast<uint8_t>(Target(x, y) ^ 0x80); });
  for (const auto& [p, c] : placed) {
    SetPixel(p.x, p.y, c->current);
    SetPixel(p.x, p.y + 200, c->target);
  }
  std::map<Point, std::vector<uint8_t>> written;
  for (const PixelOp& w : Writes(Run())) written[{w.x(), w.y()}].push_back(w.colour);
  for (const auto& [p, c] : placed) {
    EXPECT_EQ(written[p], c->writes) << "from " << int{c->current} << " to " << int{c->target}
                                     << " at " << p;
  }
  EXPECT_EQ(key_tests, 322u);
}

// Sweeps that change nothing more go on until a key waits, and leave it waiting.
struct UnfinishedCase {
  const char* name;
  uint8_t (*current)(int x, int y);
  size_t writes;
};

class ColumnBlendUntilAKey : public ColumnBlendTest,
                             public ::testing::WithParamInterface<UnfinishedCase> {};

TEST_P(ColumnBlendUntilAKey, SweepsOnUntilAKeyWaits) {
  const UnfinishedCase& c = GetParam();
  Draw(c.current);
  // A sweep makes 161 key tests, so about six sweeps come before the key.
  host.KeyAt(pc.Now() + 1000 * kSecondNs, 'x');
  const std::vector<PixelOp> ops = Run();
  EXPECT_EQ(Writes(ops).size(), c.writes);
  EXPECT_GE(ops.size(), c.writes + 5 * 128000u);
  EXPECT_TRUE(UpperLeftMatchesLowerLeft());
  EXPECT_TRUE(ViewOnLowerLeft());
  EXPECT_TRUE(pc.keyboard().Waiting());
  EXPECT_EQ(pc.keyboard().Count(), 1);
}

const UnfinishedCase kUnfinishedCases[] = {
    {"IdenticalQuadrants", [](int x, int y) { return Target(x, y); }, 0},
    // Each pixel reaches its target in the first sweep, but only the odd columns count it.
    {"EveryTargetOneAbove", [](int x, int y) { return static_cast<uint8_t>(Target(x, y) - 1); },
     64000},
};

INSTANTIATE_TEST_SUITE_P(ColumnBlend, ColumnBlendUntilAKey, ::testing::ValuesIn(kUnfinishedCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColumnBlendTest, AKeyAlreadyWaitingStopsAfterTheFirstPairOfColumns) {
  Draw([](int x, int y) { return static_cast<uint8_t>(Target(x, y) ^ 0x80); });
  ASSERT_TRUE(pc.keyboard().Push({'x', 0x2D}));
  const std::vector<PixelOp> writes = Writes(Run());
  ASSERT_EQ(writes.size(), 400u);
  for (size_t i = 0; i < writes.size(); ++i) {
    const Point expected = i < 200 ? Point{318, static_cast<int>(i)} : Point{1, static_cast<int>(399 - i)};
    ASSERT_EQ((Point{writes[i].x(), writes[i].y()}), expected);
    EXPECT_EQ(writes[i].colour, Midpoint(Target(expected.x, expected.y), Target(expected.x, expected.y) ^ 0x80));
  }
  EXPECT_EQ(key_tests, 2u);
  EXPECT_TRUE(ViewOnLowerLeft());
  EXPECT_EQ(pc.keyboard().Count(), 1);
  EXPECT_EQ(pc.ReadKey(), 'x');
}

}  // namespace
