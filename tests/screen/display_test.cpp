// The screen object's set-up, view placement and write mode, read back from the adapter's
// registers, planes and a log of the bus.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using namespace platform::vga;
using screen::Screen;
using testing_support::MachineTest;

// Expected outcome of one requested width. The offset register holds the width in units of 8
// pixels, so a width of 640 goes with 80 and 1304 with 163.
struct InitCase {
  uint16_t requested;
  uint16_t width, height;
  uint8_t offset_register;
};

class InitTest : public MachineTest, public ::testing::WithParamInterface<InitCase> {};

// The view is put at the origin before Init, so the three zero checks at the end require Init to
// leave such a view and its panning where they were.
TEST_P(InitTest, BringsTheWidthIntoRange) {
  const InitCase& c = GetParam();
  Screen.SetView(0, 0);
  Screen.Init(c.requested);
  EXPECT_EQ(Screen.VirtualWidth, c.width);
  EXPECT_EQ(Screen.VirtualHeight, c.height);
  EXPECT_EQ(pc.vga.crtc.reg[kOffset], c.offset_register);
  EXPECT_EQ(Screen.ViewX, 0);
  EXPECT_EQ(Screen.ViewY, 0);
  EXPECT_EQ(Screen.Panning, 0);
}

// 645 comes down to 640, the next multiple of 8. 0 and 100 are raised to 320, while 1310 and 65535
// come down to 1304, which is 8 * 163.
INSTANTIATE_TEST_SUITE_P(Widths, InitTest,
                         ::testing::Values(InitCase{640, 640, 409, 80}, InitCase{645, 640, 409, 80},
                                           InitCase{100, 320, 819, 40}, InitCase{0, 320, 819, 40},
                                           InitCase{1310, 1304, 200, 163},
                                           InitCase{65535, 1304, 200, 163}));

// The nonzero byte planted in plane 2 is what proves the clearing, and the bus log proves the
// order of the register work before it.
TEST_F(MachineTest, InitLeavesTheUnchainedByteModeWithMemoryClear) {
  pc.vga.SetPlaneByte(2, 0x1234, 99);
  std::vector<BusOp> log;
  pc.LogBus(&log);
  Screen.Init(640);
  pc.LogBus(nullptr);
  // The read-modify-writes of Memory Mode, Underline Location and Mode Control, each
  // selecting its index once, then the Offset, in that order, before the memory is cleared.
  std::vector<BusOp> ports;
  for (const BusOp& op : log) {
    if (op.kind == BusOp::Kind::kOut || op.kind == BusOp::Kind::kIn) ports.push_back(op);
  }
  using K = BusOp::Kind;
  // Each data write is the value just read with one bit changed: 0Eh loses bit 3 (chain-4) and
  // becomes 06h, 40h loses bit 6 (doubleword addressing), and A3h gains bit 6 (byte mode). Map
  // Mask 0Fh comes last so that each byte cleared afterwards reaches all four planes.
  const std::vector<BusOp> expected = {
      {K::kOut, kSequencerIndex, kMemoryMode}, {K::kIn, kSequencerData, 0x0E},
      {K::kOut, kSequencerData, 0x06},
      {K::kOut, kCrtcIndex, kUnderlineLocation}, {K::kIn, kCrtcData, 0x40},
      {K::kOut, kCrtcData, 0x00},
      {K::kOut, kCrtcIndex, kModeControl},      {K::kIn, kCrtcData, 0xA3},
      {K::kOut, kCrtcData, 0xE3},
      {K::kOut, kCrtcIndex, kOffset},           {K::kOut, kCrtcData, 80},
      {K::kOut, kSequencerIndex, kMapMask},     {K::kOut, kSequencerData, 0x0F}};
  EXPECT_EQ(ports, expected);
  // Whatever is not a port access in the log is a memory access, so the difference counts one pass
  // over the 65534 offsets.
  EXPECT_EQ(log.size(), ports.size() + 65534) << "ClearAll writes FFFEh bytes";
  EXPECT_EQ(pc.vga.PlaneByte(2, 0x1234), 0);
  EXPECT_FALSE(pc.vga.text_mode);
  EXPECT_EQ(pc.vga.gc.WriteMode(), 0);
}

// The pass covers offsets 0 to FFFDh. At 640 pixels a row takes 160 bytes, so the 409 rows end at
// offset 65440, below the two bytes that keep their value.
TEST_F(MachineTest, ClearAllLeavesTheLastTwoBytesOfEachPlane) {
  for (unsigned p = 0; p < 4; ++p) {
    for (uint32_t o : {0u, 0x8000u, 0xFFFDu, 0xFFFEu, 0xFFFFu}) pc.vga.SetPlaneByte(p, static_cast<uint16_t>(o), 7);
  }
  Screen.ClearAll();
  for (unsigned p = 0; p < 4; ++p) {
    EXPECT_EQ(pc.vga.PlaneByte(p, 0), 0);
    EXPECT_EQ(pc.vga.PlaneByte(p, 0x8000), 0);
    EXPECT_EQ(pc.vga.PlaneByte(p, 0xFFFD), 0);
    EXPECT_EQ(pc.vga.PlaneByte(p, 0xFFFE), 7);
    EXPECT_EQ(pc.vga.PlaneByte(p, 0xFFFF), 7);
  }
}

// For an accepted view, start is y * 160 + x / 4 and panning is twice the remainder of x / 4. View
// (7, 0) gives start 1 and panning 6.
struct ViewCase {
  uint16_t x, y;
  bool accepted;
  uint16_t start;
  uint8_t panning;
};

class SetViewTest : public MachineTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(SetViewTest, ProgramsStartAndPanningInOrder) {
  const ViewCase& c = GetParam();
  Screen.SetView(4, 2);  // something to tell an ignored request from a reset
  std::vector<BusOp> log;
  pc.LogBus(&log);
  const uint64_t before = pc.Now();
  Screen.SetView(c.x, c.y);
  pc.LogBus(nullptr);
  if (!c.accepted) {
    EXPECT_TRUE(log.empty()) << "an ignored window touches nothing";
    EXPECT_LE(pc.Now() - before, pc.profile().call_ns) << "and waits for nothing";
    EXPECT_EQ(Screen.ViewX, 4);
    EXPECT_EQ(Screen.ViewY, 2);
    EXPECT_EQ(Screen.Panning, 0);
    return;
  }
  EXPECT_EQ(Screen.ViewX, c.x);
  EXPECT_EQ(Screen.ViewY, c.y);
  EXPECT_EQ(Screen.Panning, c.panning);
  // Reads are left out because the number of status polls depends on when the call begins; only
  // the writes have a fixed sequence.
  std::vector<BusOp> outs;
  for (const BusOp& op : log) {
    if (op.kind == BusOp::Kind::kOut) outs.push_back(op);
  }
  using K = BusOp::Kind;
  // The attribute controller takes index and data through the same port, so 13h selects the
  // panning register and the next write fills it. An index without bit 5 blanks the display, and
  // the closing 20h brings it back.
  const std::vector<BusOp> expected = {
      {K::kOut, kCrtcIndex, kStartAddressHigh}, {K::kOut, kCrtcData, static_cast<uint8_t>(c.start >> 8)},
      {K::kOut, kCrtcIndex, kStartAddressLow},  {K::kOut, kCrtcData, static_cast<uint8_t>(c.start)},
      {K::kOut, kAttributeIndex, 0x13},         {K::kOut, kAttributeIndex, c.panning},
      {K::kOut, kAttributeIndex, 0x20}};
  EXPECT_EQ(outs, expected);
  // The attribute writes come right after the read that saw the retrace begin.
  size_t first_attribute = 0;
  while (log[first_attribute].address != kAttributeIndex) ++first_attribute;
  // The status read also resets the attribute port to expect an index, so a write in between would
  // change what 13h means.
  EXPECT_EQ(log[first_attribute - 1].kind, BusOp::Kind::kIn);
  EXPECT_TRUE(log[first_attribute - 1].value & kVerticalRetrace);
  EXPECT_EQ(pc.vga.attr.Panning(), c.panning);
  EXPECT_FALSE(pc.vga.Blank());
  EXPECT_EQ(pc.ReadBiosWord(kBiosPageOffset), c.start);
}

// The limits are x 320 and y 209, the last row from which 200 rows still fit into 409. 65535 is
// accepted although 321 is not, as a signed comparison takes it for -1, yet its start is worked
// out unsigned: 65535 / 4 = 16383, remainder 3.
INSTANTIATE_TEST_SUITE_P(Views, SetViewTest,
                         ::testing::Values(ViewCase{320, 200, true, 32080, 0}, ViewCase{0, 200, true, 32000, 0},
                                           ViewCase{0, 0, true, 0, 0}, ViewCase{5, 0, true, 1, 2},
                                           ViewCase{7, 0, true, 1, 6}, ViewCase{320, 209, true, 33520, 0},
                                           ViewCase{0, 210, false, 0, 0}, ViewCase{321, 0, false, 0, 0},
                                           ViewCase{65535, 0, true, 16383, 6}));

TEST_F(MachineTest, SetWriteModeComposesTheGraphicsModeRegister) {
  struct Case {
    uint8_t b, m, expected;
  };
  // The results fit 40h + 4 * (b & 1) + (m & 3), so the excess bits of 3 and 7 are dropped and
  // give the same 47h as 1 and 3.
  for (const Case& c : {Case{0, 1, 0x41}, Case{0, 0, 0x40}, Case{1, 3, 0x47}, Case{3, 7, 0x47}}) {
    Screen.SetWriteMode(c.b, c.m);
    EXPECT_EQ(pc.vga.gc.reg[kGraphicsMode], c.expected);
  }
}

TEST_F(MachineTest, DisplayOffBlanksAndDoneReturnsToTextMode) {
  Screen.DisplayOff();
  EXPECT_TRUE(pc.vga.Blank());
  Screen.DisplayOn();
  EXPECT_FALSE(pc.vga.Blank());
  Screen.Done();
  EXPECT_TRUE(pc.vga.text_mode);
}

}  // namespace
