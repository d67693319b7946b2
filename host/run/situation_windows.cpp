#include "host/run/frontend_choice.h"

namespace host {

// A program started on Windows has the desktop to open its window on, whether it was started
// from a console or by a double click.
Situation CurrentSituation() { return {true, false}; }

}  // namespace host
