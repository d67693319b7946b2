#include "effects/transitions.h"

namespace effects {

void CloseVerticalStrips() {}
void CloseHorizontalBands() {}
void CloseDiagonals() {}
void CloseRandomPixels() {}

}  // namespace effects
