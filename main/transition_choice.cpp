// The random choice of the opening and closing transitions.
#include "main/program.h"

namespace show {

void OpeningPoint() {}
void ClosingPoint() {}

}  // namespace show
