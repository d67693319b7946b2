#include "effects/transitions.h"

namespace effects {

void OpenHorizontalBands() {}
void OpenVerticalStrips() {}

}  // namespace effects
