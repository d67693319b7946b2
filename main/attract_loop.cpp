// The counter and the attract loop.
#include "main/program.h"

namespace show {

void CounterPoint() {}
void AttractLoopPoint() {}

}  // namespace show
