// The page makes no recordings of its own (a browser saves its canvas and sound by other
// means): a recording asked for is refused with its reason.
#include "host/record/open_recorders.h"

namespace host {

std::string OpenRecorders(const RecordSettings& settings, std::vector<std::unique_ptr<Recorder>>*) {
  if (!settings.record.empty()) return "--record: the web page makes no recordings";
  if (!settings.audio.empty()) return "--audio: the web page makes no recordings";
  if (!settings.subtitles.empty()) return "--record-subtitles: the web page makes no recordings";
  return "";
}

}  // namespace host
