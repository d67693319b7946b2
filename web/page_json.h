// What the page asks of the show as JSON: where the run stands on its timeline, and the keys.
#pragma once

#include <cstdint>
#include <string>

#include "host/realtime/timeline_bar.h"

namespace web {

// {"t": seconds, "frame": n, "paused": bool, "reached": seconds, "marks": [{"t", "kind",
// "label"}]}: the frame on the display (t_ns, frame_index) against the stage marks.
std::string TimelineJson(const host::StageMarks& marks, uint64_t t_ns, uint64_t frame_index, bool paused);

}  // namespace web
