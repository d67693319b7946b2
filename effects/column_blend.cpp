#include "effects/transitions.h"

namespace effects {

void OpenColumnBlend() {}

}  // namespace effects
