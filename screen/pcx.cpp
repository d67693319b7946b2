// The PCX loader.
#include "screen/virtual_screen.h"

namespace screen {

void VirtualScreen::LoadPcx(std::string_view, uint16_t, uint16_t) {}
void VirtualScreen::LoadPcxNoPalette(std::string_view, uint16_t, uint16_t) {}

}  // namespace screen
