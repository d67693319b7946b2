#include "effects/transitions.h"

namespace effects {

void OpenSpiralOutward() {}
void OpenSpiralInward() {}

}  // namespace effects
