/*
 * Writes the gathered cues in one go at the end, and flushes before Commit so that a buffered
 * write's error is still reported.
 */
#include "host/record/subtitle_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

std::string SubtitleRecorder::Finish(uint64_t end_ns) {
  const std::string text = WebVtt(marks_.TakeCues(end_ns));
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file_.stream()) != text.size() || std::fflush(file_.stream()) != 0) {
    return file_.target() + ": " + (errno != 0 ? std::strerror(errno) : "write error");
  }
  return file_.Commit();
}

}  // namespace host
