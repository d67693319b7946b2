// The adapter model on its own: registers and planes before, one access, planes, latches
// and registers after.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using namespace platform::vga;
using testing_support::RecordingHost;

// Fixture for tests that reach the adapter through its ports or directly through its registers and
// planes. The host belongs to the fixture and the machine does not, hence the detaching in
// TearDown.
class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetMachine(&host, /*init=*/false); }
  void TearDown() override { pc.Attach(nullptr); }
  // The show's virtual-screen mode, set up port by port as the screen object does it.
  void Unchained(uint8_t offset = 80) {
    // The mode set comes first because it loads the registers that the following lines change.
    // Memory mode 06h clears the chain-4 bit, so each address reaches four planes, and the two
    // CRTC values switch scanning to byte addresses. An offset of 80 then means 160 addresses, or
    // 640 pixels, per row.
    pc.SetVideoMode(0x13);
    Seq(kMemoryMode, 0x06);
    Crtc(kUnderlineLocation, 0x00);
    Crtc(kModeControl, 0xE3);
    Crtc(kOffset, offset);
  }
  // The index port selects the register that the data port then writes, so the order within these
  // helpers matters.
  void Seq(uint8_t i, uint8_t v) { pc.Out8(kSequencerIndex, i), pc.Out8(kSequencerData, v); }
  void Gc(uint8_t i, uint8_t v) { pc.Out8(kGraphicsIndex, i), pc.Out8(kGraphicsData, v); }
  void Crtc(uint8_t i, uint8_t v) { pc.Out8(kCrtcIndex, i), pc.Out8(kCrtcData, v); }
  RecordingHost host;
};

struct WriteCase {
  const char* name;
  uint8_t map_mask;
  uint8_t mode;
  std::array<uint8_t, 4> before;
  std::array<uint8_t, 4> latches;  // loaded by a read first (mode 1)
  uint8_t value;
  std::array<uint8_t, 4> after;
};

class AdapterWriteTest : public AdapterTest, public ::testing::WithParamInterface<WriteCase> {};

// The planes are filled directly, past the write logic. Address 0x1000 serves only to load the
// latches, and 0x2000 is the byte under test.
TEST_P(AdapterWriteTest, StoresIntoTheEnabledPlanes) {
  const WriteCase& c = GetParam();
  Unchained();
  for (unsigned p = 0; p < 4; ++p) {
    pc.vga.SetPlaneByte(p, 0x1000, c.latches[p]);
    pc.vga.SetPlaneByte(p, 0x2000, c.before[p]);
  }
  // The value read is not needed: the read is there to load all four latches, and it must come
  // before the write, which in mode 1 stores them.
  pc.ReadVideo(0x1000);
  Seq(kMapMask, c.map_mask);
  Gc(kGraphicsMode, static_cast<uint8_t>(0x40 | c.mode));
  pc.WriteVideo(0x2000, c.value);
  for (unsigned p = 0; p < 4; ++p) {
    EXPECT_EQ(pc.vga.PlaneByte(p, 0x2000), c.after[p]) << "plane " << p;
    EXPECT_EQ(pc.vga.Latch(p), c.latches[p]) << "a write leaves the latches";
  }
}

// Each bit of the map mask enables one plane. In "mode1_masked" the mask 0x05 enables planes 0 and
// 2, which take latches 10 and 30 while planes 1 and 3 keep 2 and 4. The value 0xEE appears
// nowhere in the mode 1 results, because that mode ignores the processor's byte.
INSTANTIATE_TEST_SUITE_P(
    Modes, AdapterWriteTest,
    ::testing::Values(
        WriteCase{"mode0_one_plane", 0x02, 0, {1, 2, 3, 4}, {9, 9, 9, 9}, 0x77, {1, 0x77, 3, 4}},
        WriteCase{"mode0_all_planes", 0x0F, 0, {1, 2, 3, 4}, {9, 9, 9, 9}, 0x55, {0x55, 0x55, 0x55, 0x55}},
        WriteCase{"mode0_no_plane", 0x00, 0, {1, 2, 3, 4}, {9, 9, 9, 9}, 0x55, {1, 2, 3, 4}},
        WriteCase{"mode1_latch_copy", 0x0F, 1, {1, 2, 3, 4}, {10, 20, 30, 40}, 0xEE, {10, 20, 30, 40}},
        WriteCase{"mode1_masked", 0x05, 1, {1, 2, 3, 4}, {10, 20, 30, 40}, 0xEE, {10, 2, 30, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// The read map chooses only the byte returned; the latches fill from all four planes whichever map
// is selected. 0xFFFF is the last address of a plane.
TEST_F(AdapterTest, ReadReturnsTheSelectedPlaneAndLoadsAllLatches) {
  Unchained();
  for (unsigned p = 0; p < 4; ++p) pc.vga.SetPlaneByte(p, 0xFFFF, static_cast<uint8_t>(0xA0 + p));
  for (uint8_t map = 0; map < 4; ++map) {
    Gc(kReadMapSelect, map);
    EXPECT_EQ(pc.ReadVideo(0xFFFF), 0xA0 + map);
  }
  for (unsigned p = 0; p < 4; ++p) EXPECT_EQ(pc.vga.Latch(p), 0xA0 + p);
}

TEST_F(AdapterTest, AttributeFlipFlopAlternatesAndInputStatusResetsIt) {
  Unchained();
  // Puts the flip-flop into its index state, as the test cannot assume which state it is in.
  pc.In8(kInputStatus1);
  pc.Out8(kAttributeIndex, kHorizontalPelPanning);  // index, PAS clear: display blank
  EXPECT_TRUE(pc.vga.Blank());
  pc.Out8(kAttributeIndex, 4);  // data
  pc.Out8(kAttributeIndex, kPaletteAddressSource);  // index again, PAS set
  EXPECT_FALSE(pc.vga.Blank());
  EXPECT_EQ(pc.vga.attr.Panning(), 4);
  // A stray data write leaves the flip-flop at data; a read of 3DAh puts it back.
  pc.Out8(kAttributeIndex, kHorizontalPelPanning);
  pc.In8(kInputStatus1);
  pc.Out8(kAttributeIndex, kHorizontalPelPanning | kPaletteAddressSource);
  pc.Out8(kAttributeIndex, 6);
  EXPECT_EQ(pc.vga.attr.Panning(), 6);
}

// Only the low six bits count: 64 + 31 = 95 is kept as 31 and 255 as 63.
TEST_F(AdapterTest, DacKeepsSixBitsAndConvertsWithRounding) {
  const uint8_t table[] = {63, 0, 64 + 31, 1, 32, 255};
  pc.LoadDacBlock(10, 2, table);
  EXPECT_EQ(pc.vga.dac.entry[10], (Rgb{63, 0, 31}));
  EXPECT_EQ(pc.vga.dac.entry[11], (Rgb{1, 32, 63}));
  EXPECT_EQ(pc.vga.dac.xrgb[10], 0xFF007Du);  // 31 -> (31*255+31)/63 = 125
  EXPECT_EQ(pc.vga.dac.xrgb[11], 0x0482FFu);  // 1 -> 4, 32 -> 130
  // A block of two entries is reported to the host as one palette event, not one per entry.
  ASSERT_EQ(host.Events(Event::Kind::kPalette).size(), 1u);
}

TEST_F(AdapterTest, RetraceBitIsSetForTwoLinesOfEachFrame) {
  // Sample Input Status 1 across two frames and measure the set stretches.
  std::vector<std::pair<uint64_t, uint64_t>> runs;
  bool in = false;
  uint64_t since = 0;
  while (pc.frame_index() < 3) {
    // Each port read also advances the clock, which is what moves this loop through the frames.
    const bool r = pc.In8(kInputStatus1) & kVerticalRetrace;
    if (r && !in) since = pc.Now();
    if (!r && in) runs.push_back({since, pc.Now()});
    in = r;
  }
  ASSERT_GE(runs.size(), 2u);
  for (const auto& [begin, end] : runs) {
    // Both edges are noticed only at the next sample, so the measured length may be off by up to a
    // port read at either end.
    EXPECT_NEAR(static_cast<double>(end - begin), 63556.0, 2.0 * pc.profile().port_read_ns);
  }
  EXPECT_NEAR(static_cast<double>(runs[1].first - runs[0].first), 1e9 / 70.086, 2000.0);
}

TEST_F(AdapterTest, StartAddressTakesEffectFromTheRetraceAfterItIsWritten) {
  Unchained();
  // With four planes, one address covers four neighbouring pixels, so address 100 begins at pixel
  // 400.
  pc.vga.SetPlaneByte(0, 0, 1);     // pixel (0, 0)
  pc.vga.SetPlaneByte(0, 100, 2);   // pixel (400, 0)
  // Just after a retrace has begun the new address waits for the next one.
  while (!(pc.In8(kInputStatus1) & kVerticalRetrace)) {
  }
  Crtc(kStartAddressHigh, 0);
  Crtc(kStartAddressLow, 100);
  EXPECT_EQ(pc.vga.crtc.latched_start, 0);
  // Leaves the current retrace before waiting for the next one. Without this loop the wait below
  // would end at once, still inside the retrace that came too early for the new address.
  while (pc.In8(kInputStatus1) & kVerticalRetrace) {
  }
  while (!(pc.In8(kInputStatus1) & kVerticalRetrace)) {
  }
  EXPECT_EQ(pc.vga.crtc.latched_start, 100);
  std::vector<uint8_t> frame(320 * 200);
  pc.vga.ComposeIndexed(frame.data());
  EXPECT_EQ(frame[0], 2);
}

// The start address counts groups of four pixels and panning counts half pixels. For "x5", start 1
// gives 4 pixels and panning 2 gives 1 more.
struct ComposeCase {
  const char* name;
  uint16_t start;
  uint8_t panning;
  uint8_t offset;
  int expect_x, expect_y;  // virtual pixel shown at the display's (0, 0) on a width of offset x 8
};

class ComposeTest : public AdapterTest, public ::testing::WithParamInterface<ComposeCase> {};

TEST_P(ComposeTest, WindowStartsWhereStartAndPanningPutIt) {
  const ComposeCase& c = GetParam();
  Unchained(c.offset);
  const int width = c.offset * 8;
  // Every pixel carries (x + 3 y) mod 251, so any misplacement shows.
  for (int y = 0; y < 65536 * 4 / width; ++y) {
    for (int x = 0; x < width; ++x) {
      pc.vga.SetPlaneByte(x & 3, static_cast<uint16_t>(y * width / 4 + x / 4), static_cast<uint8_t>((x + 3 * y) % 251));
    }
  }
  pc.vga.crtc.reg[kStartAddressHigh] = c.start >> 8;
  pc.vga.crtc.reg[kStartAddressLow] = c.start & 0xFF;
  // The registers were set without ports and no time passes here, so the latching that a retrace
  // would do is called by hand.
  pc.vga.LatchStartAddress();
  pc.vga.attr.reg[kHorizontalPelPanning] = c.panning;
  std::vector<uint8_t> frame(320 * 200);
  pc.vga.ComposeIndexed(frame.data());
  for (int y : {0, 1, 199}) {
    // Columns 0 to 3 touch each plane once, and 319 checks the far edge of the row.
    for (int x : {0, 1, 2, 3, 319}) {
      const int vx = c.expect_x + x, vy = c.expect_y + y;
      EXPECT_EQ(frame[y * 320 + x], (vx + 3 * vy) % 251) << "display (" << x << ", " << y << ")";
    }
  }
}

// For "pitch_44" a row is 352 pixels or 88 addresses, so 2 x 88 + 3 is row 2, pixel 12, and
// panning 4 adds 2 to make 14. For "lower_right", 32080 = 200 x 160 + 80, which is row 200, pixel
// 320.
INSTANTIATE_TEST_SUITE_P(
    Views, ComposeTest,
    ::testing::Values(ComposeCase{"origin", 0, 0, 80, 0, 0},
                      ComposeCase{"x5", 1, 2, 80, 5, 0},
                      ComposeCase{"x7y3", 3 * 160 + 1, 6, 80, 7, 3},
                      ComposeCase{"lower_right", 32080, 0, 80, 320, 200},
                      ComposeCase{"pitch_44", 2 * 88 + 3, 4, 44, 14, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Addresses are 16 bits wide, so FFF0h + 16 comes round to 0 in the middle of a display row; 16
// groups of 4 pixels put that at pixel 64.
TEST_F(AdapterTest, RowsWrapAtTheEndOfThePlanes) {
  Unchained();
  pc.vga.SetPlaneByte(0, 0, 9);  // offset 0 follows offset FFFFh
  pc.vga.SetPlaneByte(0, 0xFFF0, 7);
  pc.vga.crtc.reg[kStartAddressHigh] = 0xFF;
  pc.vga.crtc.reg[kStartAddressLow] = 0xF0;  // 16 groups before the end
  pc.vga.LatchStartAddress();
  std::vector<uint8_t> frame(320 * 200);
  pc.vga.ComposeIndexed(frame.data());
  EXPECT_EQ(frame[0], 7);
  EXPECT_EQ(frame[64], 9) << "the 17th group of the row is offset 0";
}

TEST_F(AdapterTest, BlankDisplayShowsColourZero) {
  Unchained();
  for (unsigned p = 0; p < 4; ++p) pc.vga.SetPlaneByte(p, 0, 5);
  const uint8_t colours[] = {10, 20, 30};
  pc.LoadDacBlock(0, 1, colours);
  std::vector<uint8_t> frame(320 * 200);
  // Turning refresh off hides the picture without touching the planes, so the 5 is back as soon as
  // it is turned on again.
  pc.SetRefresh(false);
  pc.vga.ComposeIndexed(frame.data());
  EXPECT_EQ(frame[0], 0);
  pc.SetRefresh(true);
  pc.vga.ComposeIndexed(frame.data());
  EXPECT_EQ(frame[0], 5);
}

}  // namespace
