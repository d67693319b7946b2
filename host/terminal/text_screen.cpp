/*
 * Builds strings of terminal escape sequences from the adapter's text memory, and boxes of lines
 * to lay over such a screen. Each row gets its own cursor move and both starts and ends in the
 * terminal's default colours, so no row depends on where or how the one before it stopped.
 */
#include "host/terminal/text_screen.h"

#include <algorithm>

#include "host/text/cp437.h"
#include "platform/machine.h"

namespace host::terminal {
namespace {

using platform::kTextAttribute;
using platform::vga::kTextColumns;
using platform::vga::kTextRows;

// The SGR colour of each of the adapter's colours 0 to 7: its bits are blue, green, red,
// ANSI's red, green, blue.
constexpr int kSgr[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string SgrOf(uint8_t attribute) {
  if (attribute == kTextAttribute) return "\x1b[0m";
  // Bits 0 to 2 are the foreground, bit 3 makes it bright, bits 4 to 6 are the background: 1Eh
  // gives 90 + 3 and 40 + 4, so "0;93;44".
  return "\x1b[0;" + std::to_string((attribute & 8 ? 90 : 30) + kSgr[attribute & 7]) + ";" +
         std::to_string(40 + kSgr[attribute >> 4 & 7]) + "m";
}

}  // namespace

std::string TextScreenText(const platform::vga::Adapter& vga) {
  // Text memory: each cell a character in plane 0 and its attribute in plane 1.
  const auto cell = [](int row, int column) { return static_cast<uint16_t>(2 * (row * kTextColumns + column)); };
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  for (int row = 0; row < kTextRows; ++row) {
    int last = kTextColumns;
    // Blanks in another attribute stay, since their background shows.
    while (last > 0 && vga.PlaneByte(0, cell(row, last - 1)) == ' ' &&
           vga.PlaneByte(1, cell(row, last - 1)) == kTextAttribute) {
      --last;
    }
    out += "\x1b[" + std::to_string(row + 1) + ";1H";
    uint8_t shown = kTextAttribute;
    for (int column = 0; column < last; ++column) {
      const uint8_t attribute = vga.PlaneByte(1, cell(row, column));
      if (attribute != shown) out += SgrOf(attribute);
      shown = attribute;
      out += Cp437ToUtf8(std::string(1, static_cast<char>(vga.PlaneByte(0, cell(row, column)))));
    }
    out += "\x1b[0m";
  }
  // The register counts cells, not bytes: 0145h is 325, row 5 and column 6 on the terminal.
  const unsigned cursor = vga.crtc.reg[platform::vga::kCursorLocationHigh] << 8 |
                          vga.crtc.reg[platform::vga::kCursorLocationLow];
  out += "\x1b[" + std::to_string(cursor / kTextColumns + 1) + ";" + std::to_string(cursor % kTextColumns + 1) +
         "H\x1b[?25h";
  return out;
}

std::string OverTextScreen(const std::vector<std::string>& lines, int row) {
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  // The literal is split because "\x1b7" would read the 7 as another hex digit.
  std::string out = "\x1b" "7";
  for (const std::string& line : lines) {
    out += "\x1b[" + std::to_string(row++) + ";1H\x1b[0;7m " + line + std::string(width - line.size() + 1, ' ') +
           "\x1b[0m";
  }
  return out + "\x1b" "8";
}

}  // namespace host::terminal
