#include "effects/transitions.h"

namespace effects {

void OpenCrossOutward() {}
void OpenFallingDiagonals() {}
void OpenRisingDiagonals() {}
void OpenCrossInward() {}

}  // namespace effects
