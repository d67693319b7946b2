#include "host/terminal/text_screen.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/run/cp437.h"
#include "host/session.h"
#include "host/terminal/terminal_mode.h"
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
  const unsigned cursor = vga.crtc.reg[platform::vga::kCursorLocationHigh] << 8 |
                          vga.crtc.reg[platform::vga::kCursorLocationLow];
  out += "\x1b[" + std::to_string(cursor / kTextColumns + 1) + ";" + std::to_string(cursor % kTextColumns + 1) +
         "H\x1b[?25h";
  return out;
}

void HoldTextScreen(const platform::vga::Adapter& vga) {
  if (!TerminalMode::Take().empty()) return;
  WriteAll(TextScreenText(vga));
  for (;;) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, 100);
    if (ready > 0) {
      // A key, or the end of input: either way the screen is done with.
      char buffer[64];
      [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      break;
    }
    if (ready < 0 && errno != EINTR) break;
    if (Session::StopRequested()) break;
  }
  TerminalMode::Restore();
}

}  // namespace host::terminal
