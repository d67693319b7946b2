/*
 * Redraws one status line on standard error, held back by the clock. Start fixes the reference
 * time, Update counts frames and prints when the next print is due, and Finish ends the line.
 */
#include "host/record/progress.h"

#include <unistd.h>

#include <cstdio>

#include "host/text/cp437.h"

namespace host {

void ProgressLine::Start(const std::string& what) {
  enabled_ = isatty(STDERR_FILENO) == 1;
  what_ = what;
  frames_ = 0;
  start_ = std::chrono::steady_clock::now();
  next_ = start_ + std::chrono::seconds(1);
}

void ProgressLine::Update(uint64_t t_ns) {
  ++frames_;
  // The clock is read every 16th frame: a headless run passes a frame every few microseconds.
  if (!enabled_ || frames_ % 16 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(250);
  Print(t_ns, "");
}

void ProgressLine::Finish(uint64_t t_ns) {
  // A run too short to have printed gets no closing line either.
  if (shown_) Print(t_ns, "\n");
  enabled_ = false;
}

void ProgressLine::Print(uint64_t t_ns, const char* end) {
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  const double shown = t_ns / 1e9;
  // The carriage return goes back to the line's start, and \033[K erases what a longer earlier
  // line left.
  std::fprintf(stderr, "\rquadshow: recording %s: %.1f s of show, %llu frames, %.0fx real time\033[K%s",
               PrintableText(what_).c_str(), shown, static_cast<unsigned long long>(frames_), wall > 0 ? shown / wall : 0.0, end);
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace host
