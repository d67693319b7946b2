// Opening the recorders that a run's settings ask for, each by the kind of its target. This
// knows every recorder; each of them knows only the interface they share (recorder.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/record/recorder.h"

namespace host {

// What kind of recording a --record target asks for.
enum class RecordKind { kGif, kVideo, kFrames, kUnknown };
RecordKind KindOfTarget(const std::string& target);

// Opens the recorders the settings ask for: "" on success, else a one-line reason naming
// the option (and no recorder is left open).
std::string OpenRecorders(const RecordSettings& settings,
                          std::vector<std::unique_ptr<Recorder>>* recorders);

}  // namespace host
