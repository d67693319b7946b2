// The text screen left at the show's end, as terminal output: characters in code page 437,
// colours from the attributes, a row's trailing blanks left out, the cursor where the
// adapter has it.
#include "host/terminal/text_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/machine.h"

namespace {

using platform::vga::Adapter;
using platform::vga::kTextColumns;

// An adapter whose text memory is cleared as the BIOS clears it: blanks in light grey on black.
std::unique_ptr<Adapter> ClearedTextScreen() {
  auto vga = std::make_unique<Adapter>();
  for (uint16_t cell = 0; cell < 2 * kTextColumns * platform::vga::kTextRows; cell += 2) {
    vga->SetPlaneByte(0, cell, ' ');
    vga->SetPlaneByte(1, cell, platform::kTextAttribute);
  }
  return vga;
}

void Put(Adapter* vga, int row, int column, std::string_view text, uint8_t attribute) {
  for (const char c : text) {
    const auto cell = static_cast<uint16_t>(2 * (row * kTextColumns + column++));
    vga->SetPlaneByte(0, cell, static_cast<uint8_t>(c));
    vga->SetPlaneByte(1, cell, attribute);
  }
}

// What the output writes for one row (1-based): from its cursor placement to the next one.
std::string Row(const std::string& out, int row) {
  const std::string start = "\x1b[" + std::to_string(row) + ";1H";
  const size_t from = out.find(start);
  if (from == std::string::npos) return "(no row " + std::to_string(row) + ")";
  const size_t end = out.rfind("\x1b[", out.find(";1H", from + start.size()));
  return out.substr(from + start.size(), end - from - start.size());
}

TEST(TextScreenText, WritesEachRowInItsColoursWithoutTrailingBlanks) {
  const struct {
    const char* what;
    int column;
    std::string text;
    uint8_t attribute;
    std::string row;
  } cases[] = {
      {"a blank row", 0, "", 0x07, "\x1b[0m"},
      {"text in the BIOS's colours, its blanks after it left out", 0, "Ende ", 0x07, "Ende\x1b[0m"},
      {"a blank in other colours is written", 78, " ", 0x70,
       std::string(78, ' ') + "\x1b[0;30;47m \x1b[0m"},
      {"one colour change a run, and back to the terminal's own", 0, "ab", 0x1F, "\x1b[0;97;44mab\x1b[0m"},
      {"the adapter's red is ANSI's red, bright with bit 3", 0, "r", 0x4C, "\x1b[0;91;41mr\x1b[0m"},
      {"blue on cyan", 0, "b", 0x31, "\x1b[0;34;46mb\x1b[0m"},
      {"code page 437", 0, "Gr\x81\xE1""e \xC9\xCD", 0x07, "Gr\u00fc\u00dfe \u2554\u2550\x1b[0m"},
  };
  for (const auto& c : cases) {
    auto vga = ClearedTextScreen();
    Put(vga.get(), 4, c.column, c.text, c.attribute);
    const std::string out = host::terminal::TextScreenText(*vga);
    EXPECT_EQ(Row(out, 5), c.row) << c.what;
    EXPECT_EQ(Row(out, 4), "\x1b[0m") << c.what;
    EXPECT_EQ(Row(out, 6), "\x1b[0m") << c.what;
  }
}

TEST(TextScreenText, ClearsFirstAndEndsWithTheCursorShownWhereTheAdapterHasIt) {
  auto vga = ClearedTextScreen();
  Put(vga.get(), 0, 0, "x", 0x0E);
  Put(vga.get(), 1, 0, "y", 0x07);
  const unsigned cursor = 24 * kTextColumns + 79;  // the last cell
  vga->crtc.reg[platform::vga::kCursorLocationHigh] = static_cast<uint8_t>(cursor >> 8);
  vga->crtc.reg[platform::vga::kCursorLocationLow] = static_cast<uint8_t>(cursor);
  const std::string out = host::terminal::TextScreenText(*vga);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[2J\x1b[H\x1b[1;1H\x1b[0;93;40mx\x1b[0m\x1b[2;1Hy\x1b[0m"))
      << testing::PrintToString(out.substr(0, 60));
  EXPECT_TRUE(out.ends_with("\x1b[25;1H\x1b[0m\x1b[25;80H\x1b[?25h")) << testing::PrintToString(out.substr(out.size() - 40));
}

}  // namespace
