// Lines and the stroke font.
#include "platform/machine.h"
#include "screen/glyphs.h"
#include "screen/virtual_screen.h"

namespace screen {


// No error term: both coordinates step until one has reached its target, then the other
// goes on alone, so the path runs at 45 degrees and then straight. The comparisons are
// signed, and the end point is plotted only when it is also the start.
void VirtualScreen::Line(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint8_t colour) {
  pc.Call();
  int16_t x = static_cast<int16_t>(x1);
  int16_t y = static_cast<int16_t>(y1);
  const int16_t to_x = static_cast<int16_t>(x2);
  const int16_t to_y = static_cast<int16_t>(y2);
  for (;;) {
    pc.Step();
    PutPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), colour);
    if (x != to_x) x = static_cast<int16_t>(x < to_x ? x + 1 : x - 1);
    if (y != to_y) y = static_cast<int16_t>(y < to_y ? y + 1 : y - 1);
    if (x == to_x && y == to_y) return;
  }
}

void VirtualScreen::DrawChar(uint16_t x, uint16_t y, uint8_t colour, uint8_t character) {
  pc.Call();
  const auto at_x = [x](int cx) { return static_cast<uint16_t>(x + cx); };
  const auto at_y = [y](int cy) { return static_cast<uint16_t>(y + cy); };
  for (const GlyphElement& e : GlyphOf(character)) {
    if (e.kind == GlyphElement::Kind::kDot) {
      PutPixel(at_x(e.x1), at_y(e.y1), colour);
    } else {
      Line(at_x(e.x1), at_y(e.y1), at_x(e.x2), at_y(e.y2), colour);
    }
  }
}

// The first character's cell begins one advance to the right of x.
void VirtualScreen::DrawText(uint16_t x, uint16_t y, uint8_t colour, std::string_view text) {
  pc.Call();
  constexpr int kAdvance = 5;
  for (size_t k = 1; k <= text.size(); ++k) {
    DrawChar(static_cast<uint16_t>(x + kAdvance * k), y, colour, static_cast<uint8_t>(text[k - 1]));
  }
}

}  // namespace screen
