// The text-header image loader.
#include "screen/virtual_screen.h"

namespace screen {

void VirtualScreen::LoadTextImage(std::string_view, uint16_t, uint16_t) {}
void VirtualScreen::LoadTextImageNoPalette(std::string_view, uint16_t, uint16_t) {}

}  // namespace screen
