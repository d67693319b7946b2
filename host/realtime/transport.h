// The transport of a live run, for the window, the terminal and the page alike: pause, one
// frame on while paused, seeks by a step and to a time, the speed, and the line that says
// where the run stands.
//
// Invariants:
// - Requests are only noted when a person makes them; the front end does them at its next
//   frame call (TakeSeek), where the session may make the run again from its start.
// - Requests that queue up merge into one target, none lost: a seek by a step counts from
//   the target asked last until the run has landed there, so twenty presses of +5 s land
//   100 s on, however fast they come; a seek to a time replaces the target.
// - The speed is the live player's alone: it changes how fast the wall clock shows the run,
//   never the run (its frames, trace and keys are those of the show's own speed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/realtime/timeline_bar.h"

namespace host {

class Transport {
 public:
  static constexpr uint64_t kStepNs = 5'000'000'000;  // Ctrl+Left, Ctrl+Right

  // Steps asked for and not yet taken go with a pause or a resume.
  void TogglePause() {
    paused_ = !paused_;
    steps_ = 0;
  }
  bool paused() const { return paused_; }
  // One frame on while paused; nothing while playing. Steps asked for faster than frames
  // are made (a held key's repeats read at once) are each taken, in turn.
  void Step() {
    if (paused_) ++steps_;
  }
  bool step_asked() const { return steps_ > 0; }
  // Takes a step asked for, if one was: the frame call lets one frame pass.
  bool TakeStep() {
    if (steps_ == 0) return false;
    --steps_;
    return true;
  }
  // By delta_ns from the target asked last, or from the frame on the display (not below 0).
  void SeekBy(int64_t delta_ns);
  void SeekTo(uint64_t t_ns) {
    target_ = t_ns;
    due_ = true;
  }

  // A seek ahead to the next stage, not known yet: towards bound_ns, which Found() brings
  // nearer once the stage begins on the way.
  void SeekToNextStage(uint64_t bound_ns) {
    SeekTo(bound_ns);
    hunting_ = true;
  }
  bool hunting() const { return hunting_; }
  void Found(uint64_t t_ns) {
    target_ = t_ns;
    hunting_ = false;
  }

  // Quarters of the show's own speed, 1 (1/4x) to 16 (4x), by powers of two.
  static constexpr int kSlowest = 1, kNormal = 4, kFastest = 16;
  int speed() const { return speed_; }
  // Returns whether the speed changed (it stays within kSlowest to kFastest).
  bool SetSpeed(int quarters);

  // The frame on the display, shown live at t_ns: a target reached is done with.
  void Shown(uint64_t t_ns);
  uint64_t shown_ns() const { return shown_ns_; }
  // The seek to make at this frame call, once: the merged target of the requests since the
  // last call.
  std::optional<uint64_t> TakeSeek();
  bool seek_asked() const { return due_; }
  // A target asked for and not yet shown.
  std::optional<uint64_t> seeking() const { return target_; }

  // The line of where the run stands, for a title, a bar or an on-screen display: paused,
  // seeking or playing, with the stage from the marks.
  std::string Status(uint64_t frame_index, const StageMarks& marks) const;

 private:
  bool paused_ = false;
  uint32_t steps_ = 0;  // asked for while paused, not yet taken
  bool hunting_ = false;            // target_ is a bound, the next stage's time unknown
  int speed_ = kNormal;
  bool due_ = false;                // target_ is still to be sought
  std::optional<uint64_t> target_;  // the last target asked, until shown
  uint64_t shown_ns_ = 0;
};

// "paused at 12.345 s, frame 865 (the attract loop, pass 1)"
std::string PausedText(uint64_t t_ns, uint64_t frame_index, const StageMarks& marks);
// "12.3 s of 45.6 s (...)": the frame on the display against the furthest time reached
std::string PlayingText(uint64_t t_ns, const StageMarks& marks);
// "12.3 s (...)": a time of the bar, under the pointer, or a seek's target; "12.3 s" alone
// beyond the time reached, where what the run shows is not known yet
std::string TimeText(uint64_t t_ns, const StageMarks& marks);
// "seeking 300.0 s"
std::string SeekingText(uint64_t target_ns);
// "2x", "1/4x"
std::string SpeedText(int quarters);

}  // namespace host
