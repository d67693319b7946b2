// Lines and the stroke font.
#include "screen/virtual_screen.h"

namespace screen {

void VirtualScreen::Line(uint16_t, uint16_t, uint16_t, uint16_t, uint8_t) {}
void VirtualScreen::DrawChar(uint16_t, uint16_t, uint8_t, uint8_t) {}
void VirtualScreen::DrawText(uint16_t, uint16_t, uint8_t, std::string_view) {}

}  // namespace screen
