// Pixels, rectangles and tick waiting on a 640 x 409 virtual screen.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using namespace platform::vga;
using screen::Screen;
using testing_support::MachineTest;
using testing_support::PixelAt;

struct PixelCase {
  int16_t x, y;
  unsigned plane;
  uint16_t offset;
  int same_x, same_y;  // the on-screen pixel that the byte is
};

class PutPixelTest : public MachineTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PutPixelTest, WrapsInSixteenBits) {
  const PixelCase& c = GetParam();
  Screen.PutPixel(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y), 77);
  EXPECT_EQ(pc.vga.MapMask(), 1u << c.plane);
  EXPECT_EQ(pc.vga.PlaneByte(c.plane, c.offset), 77);
  EXPECT_EQ(PixelAt(c.same_x, c.same_y), 77);
  EXPECT_EQ(Screen.GetPixel(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)), 77);
  EXPECT_EQ(pc.vga.gc.ReadMap(), c.plane);
}

INSTANTIATE_TEST_SUITE_P(Points, PutPixelTest,
                         ::testing::Values(PixelCase{5, 1, 1, 161, 5, 1}, PixelCase{640, 0, 0, 160, 0, 1},
                                           PixelCase{-1, 0, 3, 16383, 255, 102},
                                           PixelCase{0, -1, 0, 65376, 384, 408}));

TEST_F(MachineTest, PutPixelIsOneRegisterWriteAndOneMemoryWrite) {
  std::vector<BusOp> log;
  pc.LogBus(&log);
  Screen.PutPixel(6, 2, 9);
  pc.LogBus(nullptr);
  using K = BusOp::Kind;
  EXPECT_EQ(log, (std::vector<BusOp>{{K::kOut, kSequencerIndex, kMapMask},
                                     {K::kOut, kSequencerData, 0x04},
                                     {K::kWrite, 2 * 160 + 1, 9}}));
}

// A frame event is taken by the pixel whose time reaches it, and by the first pixel after
// writes (which take none) have passed it; pixels just before have set time aside.
TEST_F(MachineTest, PutPixelTakesTheFrameEventThatItOrTheWritesBeforeItReach) {
  for (const bool writes_pass_it : {false, true}) {
    pc.RunToNextFrame();
    const uint64_t frames = host.frames;
    const uint64_t frame_ns = Machine::FrameStartNs(pc.frame_index() + 1);
    for (uint16_t x = 0; x < 8; ++x) Screen.PutPixel(x, 0, 1);
    if (writes_pass_it) {
      while (pc.Now() < frame_ns) pc.Out8(kSequencerIndex, kMapMask);
      EXPECT_EQ(host.frames, frames);
      Screen.PutPixel(8, 0, 1);
      EXPECT_EQ(host.frames, frames + 1);
      continue;
    }
    uint64_t before_ns = pc.Now();
    for (uint32_t i = 0; host.frames == frames; ++i) {
      before_ns = pc.Now();
      Screen.PutPixel(static_cast<uint16_t>(i % 640), static_cast<uint16_t>(i / 640), 1);
    }
    EXPECT_LT(before_ns, frame_ns);
    EXPECT_GE(pc.Now(), frame_ns);
  }
}

// Outside write mode 0 a pixel write is what the adapter makes of it: write mode 1 stores
// the latch of the selected plane, chain-4 takes the plane from the offset's low bits and
// stores only where the Map Mask enables that plane.
TEST_F(MachineTest, PutPixelOutsideWriteModeZeroIsWhatTheAdapterMakesOfIt) {
  struct Case {
    const char* what;
    uint8_t graphics_mode, memory_mode;
    uint16_t x, y;
    std::array<uint8_t, 4> after;  // the planes at offset 160 (group 40 of row 1)
  };
  const Case cases[] = {
      {"write mode 1", 0x41, 0x06, 2, 1, {1, 2, 30, 4}},
      {"chain-4, plane enabled", 0x40, 0x0E, 5, 1, {1, 77, 3, 4}},
      {"chain-4, plane not enabled", 0x40, 0x0E, 6, 1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    for (unsigned p = 0; p < 4; ++p) {
      pc.vga.SetPlaneByte(p, 0, static_cast<uint8_t>(10 * (p + 1)));
      pc.vga.SetPlaneByte(p, 160, static_cast<uint8_t>(p + 1));
    }
    Screen.GetPixel(0, 0);  // loads the latches from group 0
    pc.Out8(kGraphicsIndex, kGraphicsMode);
    pc.Out8(kGraphicsData, c.graphics_mode);
    pc.Out8(kSequencerIndex, kMemoryMode);
    pc.Out8(kSequencerData, c.memory_mode);
    Screen.PutPixel(c.x, c.y, 77);
    for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(pc.vga.PlaneByte(p, 160), c.after[p]) << c.what << ", plane " << p;
    EXPECT_EQ(pc.vga.seq.index, kMapMask) << c.what;
    EXPECT_EQ(pc.vga.MapMask(), 1u << (c.x & 3)) << c.what;
    pc.Out8(kGraphicsIndex, kGraphicsMode);
    pc.Out8(kGraphicsData, 0x40);
    pc.Out8(kSequencerIndex, kMemoryMode);
    pc.Out8(kSequencerData, 0x06);
  }
}

void Fill(uint8_t colour) {
  for (int y = 0; y < 409; ++y) {
    for (int x = 0; x < 640; ++x) pc.vga.SetPlaneByte(x & 3, static_cast<uint16_t>(y * 160 + x / 4), colour);
  }
}

TEST_F(MachineTest, ClearRectClearsWholeGroupsOfRows) {
  struct Case {
    uint16_t x, y, w, h;
    int x0, x1, y0, y1;  // the cleared area, inclusive; x1 < x0 for none
  };
  for (const Case& c : {Case{0, 0, 640, 400, 0, 639, 0, 399}, Case{2, 0, 7, 1, 0, 3, 0, 0},
                        Case{8, 5, 640, 0, 1, 0, 0, 0}, Case{100, 300, 13, 2, 100, 111, 300, 301}}) {
    Fill(5);
    Screen.ClearRect(c.x, c.y, c.w, c.h);
    for (int y : {0, 1, 5, 299, 300, 301, 302, 399, 400, 408}) {
      for (int x : {0, 3, 4, 8, 99, 100, 111, 112, 639}) {
        const bool cleared = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        EXPECT_EQ(PixelAt(x, y), cleared ? 0 : 5) << x << "," << y;
      }
    }
    EXPECT_EQ(pc.vga.MapMask(), 0x0Fu);
  }
}

TEST_F(MachineTest, CopyRectCopiesHPlusOneRowsThroughTheLatches) {
  for (int y = 94; y <= 111; ++y) {
    for (int x = 316; x < 444; ++x) Screen.PutPixel(x, y, static_cast<uint8_t>(x + y));
  }
  Screen.CopyRect(322, 94, 120, 16, 100, 324);  // source x 322 copies from 320
  for (int y = 0; y < 17; ++y) {
    for (int x = 0; x < 120; ++x) ASSERT_EQ(PixelAt(100 + x, 324 + y), static_cast<uint8_t>(320 + x + 94 + y));
  }
  EXPECT_EQ(PixelAt(100, 341), 0) << "17 rows, not 18";
  EXPECT_EQ(PixelAt(220, 324), 0) << "30 groups, not 31";
  EXPECT_EQ(pc.vga.gc.reg[kGraphicsMode], 0x40);
  EXPECT_EQ(pc.vga.MapMask(), 0x0Fu);
  // The source lies before the destination, so each row is copied from its last byte down:
  // the latches hold the first group of the last row, x 320 to 323 of row 110.
  for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(pc.vga.Latch(p), static_cast<uint8_t>(320 + p + 110));

  Screen.CopyRect(320, 94, 4, 0, 0, 0);  // h = 0: one row
  EXPECT_EQ(PixelAt(0, 0), static_cast<uint8_t>(320 + 94));
  EXPECT_EQ(PixelAt(0, 1), 0);
}

TEST_F(MachineTest, CopyRectHandlesOverlapWithinARowOnly) {
  for (int x = 0; x < 64; ++x) {
    Screen.PutPixel(x, 0, static_cast<uint8_t>(x));
    Screen.PutPixel(x, 1, static_cast<uint8_t>(100 + x));
  }
  // Rightward in the same row: copied from the last byte down, as a move.
  Screen.CopyRect(0, 0, 32, 0, 8, 0);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(PixelAt(8 + x, 0), x);
  // Leftward: from the first byte up.
  Screen.CopyRect(8, 1, 32, 0, 0, 1);
  for (int x = 0; x < 32; ++x) EXPECT_EQ(PixelAt(x, 1), 108 + x);
  // Downward across rows: each row copies the one already overwritten.
  for (int y = 10; y < 14; ++y) Screen.PutPixel(0, y, static_cast<uint8_t>(y));
  Screen.CopyRect(0, 10, 4, 2, 0, 11);
  EXPECT_EQ(PixelAt(0, 11), 10);
  EXPECT_EQ(PixelAt(0, 12), 10);
  EXPECT_EQ(PixelAt(0, 13), 10);
}

TEST_F(MachineTest, WaitTicksCountsChangesOfTheHundredths) {
  const uint64_t tick_ns = TimerTicks::TickStartNs(1);
  const uint64_t per_reading = pc.profile().time_of_day_ns;
  // Line up just after a change of the hundredths.
  const uint8_t h = pc.GetTime().hundredths;
  while (pc.GetTime().hundredths == h) {
  }
  struct Case {
    uint8_t n;
    double ticks;  // how long the call lasts
  };
  for (const Case& c : {Case{1, 0}, Case{0, 0}, Case{2, 1}, Case{2, 1}, Case{5, 4}}) {
    const uint64_t t0 = pc.Now();
    Screen.WaitTicks(c.n);
    const double lasted = static_cast<double>(pc.Now() - t0);
    // Within a few readings: the calls before this one moved it away from the change.
    EXPECT_NEAR(lasted, c.ticks * tick_ns, 4.0 * per_reading) << int{c.n};
  }
}

}  // namespace
