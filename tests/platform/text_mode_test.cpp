// Text mode of the adapter model: what the BIOS teletype writes, composed through the
// character generator, the attributes and the DAC, is the font's pixels in the cell's
// colours; the cursor and blinking characters follow the frame count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/vga/font.h"
#include "tests/support/test_machine.h"

namespace {

using namespace platform;
using namespace platform::vga;
using testing_support::RecordingHost;

uint32_t TextColour(unsigned dac_index) {
  const Rgb c = TextPalette()[dac_index];
  return uint32_t{Dac6To8(c.r)} << 16 | uint32_t{Dac6To8(c.g)} << 8 | Dac6To8(c.b);
}

class TextModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetMachine(&host, /*init=*/false);
    pc.SetVideoMode(0x03);
  }
  void TearDown() override { pc.Attach(nullptr); }
  void Type(const std::string& text) {
    for (const char c : text) pc.Teletype(static_cast<uint8_t>(c));
  }
  std::vector<uint32_t> Compose(uint64_t frame = 0) {
    std::vector<uint32_t> out(kTextFrameWidth * kTextFrameHeight);
    pc.vga.ComposeText(out.data(), frame);
    return out;
  }
  // Compares the cell at (column, row) with glyph `code` drawn in fg on bg; "" when equal.
  static std::string CellDiffers(const std::vector<uint32_t>& screen, int column, int row, uint8_t code,
                                 uint32_t fg, uint32_t bg) {
    for (int line = 0; line < kGlyphHeight; ++line) {
      for (int bit = 0; bit < kGlyphWidth; ++bit) {
        const bool on = kFont8x16[code * kGlyphHeight + line] << bit & 0x80;
        const uint32_t got = screen[(row * kGlyphHeight + line) * kTextFrameWidth + column * kGlyphWidth + bit];
        if (got != (on ? fg : bg)) {
          return "cell (" + std::to_string(column) + ", " + std::to_string(row) + ") line " +
                 std::to_string(line) + " dot " + std::to_string(bit);
        }
      }
    }
    return "";
  }
  // The code the teletype left in a cell.
  static uint8_t CodeAt(int column, int row) { return pc.vga.PlaneByte(0, static_cast<uint16_t>(2 * (row * 80 + column))); }
  RecordingHost host;
};

TEST_F(TextModeTest, TeletypedCharactersShowTheFontsGlyphsInLightGreyOnBlack) {
  const std::string text = "  Gr\x81\xE1 \xC9\xCD\xBB \x01\x10\x7F";  // umlaut, sharp s, box lines, smiley
  Type(text);
  const auto screen = Compose(kCursorBlinkFrames);  // the cursor off
  for (size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(CellDiffers(screen, static_cast<int>(i), 0, static_cast<uint8_t>(text[i]), TextColour(7), TextColour(0)), "");
  }
  // The rest of the screen is blank.
  EXPECT_EQ(CellDiffers(screen, static_cast<int>(text.size()), 0, ' ', TextColour(7), TextColour(0)), "");
  EXPECT_EQ(CellDiffers(screen, 79, 24, ' ', TextColour(7), TextColour(0)), "");
}

TEST_F(TextModeTest, AttributesSelectColoursThroughThePaletteRegistersAndBlink) {
  struct Case {
    uint8_t attribute;
    uint64_t frame;
    uint32_t fg, bg;
  };
  // Mode 3's palette registers: colour 6 is DAC 14h (brown), 8 to 15 are DAC 38h to 3Fh.
  const Case cases[] = {
      {0x1E, 0, TextColour(0x3E), TextColour(0x01)},                     // yellow on blue
      {0x46, 0, TextColour(0x14), TextColour(0x04)},                     // brown on red
      {0x8F, 0, TextColour(0x3F), TextColour(0x00)},                     // blinking, shown
      {0x8F, kCharacterBlinkFrames, TextColour(0x00), TextColour(0x00)},  // blinking, hidden
      {0xF0, 0, TextColour(0x00), TextColour(0x07)},                     // bit 7 blinks, not bright
  };
  for (const Case& c : cases) {
    pc.Teletype('\r');
    pc.vga.SetPlaneByte(1, 0, c.attribute);
    Type("A");
    EXPECT_EQ(CellDiffers(Compose(c.frame), 0, 0, 'A', c.fg, c.bg), "")
        << "attribute " << int{c.attribute} << ", frame " << c.frame;
  }
}

TEST_F(TextModeTest, TheTeletypeFollowsControlsWrapsAndScrolls) {
  Type("ab\bc\r\nx");
  EXPECT_EQ(CodeAt(0, 0), 'a');
  EXPECT_EQ(CodeAt(1, 0), 'c');
  EXPECT_EQ(CodeAt(0, 1), 'x');
  Type("\r\n" + std::string(80, 'w') + "y");  // the 81st character wraps
  EXPECT_EQ(CodeAt(79, 2), 'w');
  EXPECT_EQ(CodeAt(0, 3), 'y');
  for (int i = 0; i < 22; ++i) Type("\r\n");  // row 25 pushes everything up one line
  EXPECT_EQ(CodeAt(0, 0), 'x');
  EXPECT_EQ(CodeAt(79, 1), 'w');
  EXPECT_EQ(CodeAt(0, 2), 'y');
  EXPECT_EQ(CodeAt(0, 24), ' ');
  // The cursor stands at the start of the last line: its lines 13 and 14 in light grey.
  const auto screen = Compose(0);
  const int y = 24 * kGlyphHeight;
  EXPECT_EQ(screen[(y + 13) * kTextFrameWidth], TextColour(7));
  EXPECT_EQ(screen[(y + 14) * kTextFrameWidth + 7], TextColour(7));
  EXPECT_EQ(screen[(y + 12) * kTextFrameWidth], TextColour(0));
  EXPECT_EQ(Compose(kCursorBlinkFrames)[(y + 13) * kTextFrameWidth], TextColour(0));
}

TEST_F(TextModeTest, ConsoleLinesGoToTheTextScreenAndNotIntoGraphics) {
  pc.WriteLine("", {});
  pc.WriteLine("  Hello", {});
  EXPECT_EQ(host.console, (std::vector<std::string>{"", "  Hello"}));
  EXPECT_EQ(CodeAt(2, 1), 'H');
  EXPECT_EQ(CodeAt(0, 2), ' ');
  EXPECT_TRUE(pc.vga.ShowsText());
  // In mode 13h the teletype writes nothing: the show's frames stay as they are.
  pc.SetVideoMode(0x13);
  const std::vector<uint8_t> before(pc.vga.Memory().begin(), pc.vga.Memory().end());
  pc.WriteLine("Runtime error", {});
  EXPECT_EQ(std::vector<uint8_t>(pc.vga.Memory().begin(), pc.vga.Memory().end()), before);
  EXPECT_FALSE(pc.vga.ShowsText());
}

}  // namespace
