/*
 * Turns the build's two flags into text: the refusal for one run's front end and recording target,
 * and a note naming what was left out.
 */
#include "host/run/build_parts.h"

#include <algorithm>

namespace host {
namespace {

// The name comes by value, so lower-casing touches only this copy: CLIP.MP4 counts as video. A
// bare ".mp4" does not, as something must stand before the suffix.
bool IsVideoName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* suffix : {".mp4", ".mkv", ".webm"}) {
    const std::string s = suffix;
    if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) return true;
  }
  return false;
}

}  // namespace

std::string MissingPart(const std::string& frontend, const std::string& record) {
  if (!kHasTerminal && frontend == "terminal") {
    return "--frontend terminal: this build has no terminal front end (use window or headless)";
  }
  if (!kHasVideo && IsVideoName(record)) {
    return "--record: this build has no video recorder (record a .gif or PNG frames into a folder)";
  }
  return "";
}

std::string MissingPartsNote() {
  if (kHasTerminal && kHasVideo) return "";
  // The return above leaves at least one part missing, so the last branch means the video recorder
  // alone.
  std::string parts = !kHasTerminal && !kHasVideo ? "the terminal front end and the video recorder (MP4, MKV, WebM)"
                      : !kHasTerminal             ? "the terminal front end"
                                                  : "the video recorder (MP4, MKV, WebM)";
  return "This build leaves out " + parts + ": asking for them ends with status 64.\n";
}

}  // namespace host
