/*
 * Keeps what a person has asked of a live run and puts its state into words. A request sets a
 * target and a due flag; TakeSeek takes the flag at a frame call, while the target stays until
 * Shown reports a frame with no seek outstanding. The status line is chosen from this same state,
 * and the text functions format its times and stage labels.
 */
#include "host/realtime/transport.h"

#include <algorithm>
#include <cstdio>

namespace host {

void Transport::SeekBy(int64_t delta_ns) {
  // From a frame at 10 s, two quick presses of +5 s give 15 s, then 20 s. Back 5 s from 3 s gives
  // 0, where the unsigned subtraction would wrap.
  const uint64_t base = target_.value_or(shown_ns_);
  const uint64_t by = static_cast<uint64_t>(delta_ns < 0 ? -delta_ns : delta_ns);
  target_ = delta_ns < 0 ? (base > by ? base - by : 0) : base + by;
  due_ = true;
}

void Transport::Shown(uint64_t t_ns) {
  shown_ns_ = t_ns;
  // While a seek is still due, this frame is not its result, so the target and the hunt must stay.
  if (due_) return;
  target_.reset();
  hunting_ = false;
}

bool Transport::SetSpeed(int quarters) {
  const int speed = std::clamp(quarters, kSlowest, kFastest);
  if (speed == speed_) return false;
  speed_ = speed;
  return true;
}

std::optional<uint64_t> Transport::TakeSeek() {
  if (!due_) return std::nullopt;
  // Only the flag is cleared: Status and further steps by SeekBy still need the target.
  due_ = false;
  return target_;
}

std::string Transport::Status(uint64_t frame_index, const StageMarks& marks) const {
  // A hunt has a target too, but only as a bound, so it is tested first.
  if (hunting_) return "seeking the next stage";
  if (target_) return SeekingText(*target_);
  const std::string speed = speed_ == kNormal ? "" : " at " + SpeedText(speed_);
  if (paused_) return PausedText(shown_ns_, frame_index, marks) + speed;
  return PlayingText(shown_ns_, marks) + speed;
}

std::string PausedText(uint64_t t_ns, uint64_t frame_index, const StageMarks& marks) {
  char text[200];
  std::snprintf(text, sizeof text, "paused at %.3f s, frame %llu (%s)", t_ns / 1e9,
                static_cast<unsigned long long>(frame_index), marks.Describe(t_ns).c_str());
  return text;
}

std::string PlayingText(uint64_t t_ns, const StageMarks& marks) {
  char text[200];
  const uint64_t end_ns = std::max(marks.reached_ns(), t_ns);
  std::snprintf(text, sizeof text, "%.1f s of %.1f s (%s)", t_ns / 1e9, end_ns / 1e9, marks.Describe(t_ns).c_str());
  return text;
}

std::string TimeText(uint64_t t_ns, const StageMarks& marks) {
  char text[200];
  // Beyond the time reached the run has not been made: what it shows there is not known yet
  // (the next pass may begin on the way).
  if (t_ns > marks.reached_ns()) {
    std::snprintf(text, sizeof text, "%.1f s", t_ns / 1e9);
  } else {
    std::snprintf(text, sizeof text, "%.1f s (%s)", t_ns / 1e9, marks.Describe(t_ns).c_str());
  }
  return text;
}

std::string SeekingText(uint64_t target_ns) {
  char text[64];
  std::snprintf(text, sizeof text, "seeking %.1f s", target_ns / 1e9);
  return text;
}

}  // namespace host

namespace host {

std::string SpeedText(int quarters) {
  if (quarters >= Transport::kNormal) return std::to_string(quarters / Transport::kNormal) + "x";
  return "1/" + std::to_string(Transport::kNormal / quarters) + "x";
}

}  // namespace host
