#include "host/live_player.h"

#include "host/realtime/pacer.h"
#include "platform/machine.h"

namespace host {

using platform::pc;

LivePlayer::LivePlayer(Session& session, LiveSound& sound, bool muted)
    : session_(session), sound_(sound), muted_(muted) {
  UpdateMute();
}

void LivePlayer::WentLive(uint64_t t_ns) {
  sound_.GoLive(t_ns, pc.speaker());
  frame_ns_ = t_ns;
  transport_.Shown(t_ns);
  // The keys typed on the way here reach the show now.
  for (const KeyAction& action : held_) Deliver(action);
  held_.clear();
}

bool LivePlayer::Reached(uint64_t t_ns) {
  marks_.Reached(t_ns);
  if (!session_.Live()) return false;
  frame_ns_ = t_ns;
  transport_.Shown(t_ns);
  return true;
}

void LivePlayer::Event(const platform::Event& event) {
  marks_.OnEvent(event);
  if (event.kind != platform::Event::Kind::kExit || event.a == 255) return;
  if (session_.Live()) sound_.pacer().WaitUntil(event.t_ns);
  sound_.Ended(event.t_ns);
}

bool LivePlayer::HoldsTextScreen(int status) const {
  const Options& o = session_.options();
  return status == 0 && !o.keys && o.replay.empty() && !o.until_ns && pc.vga.ShowsText();
}

void LivePlayer::Press(const KeyAction& action) {
  if (action.kind != KeyAction::Kind::kStroke && action.kind != KeyAction::Kind::kBreak) return;
  if (session_.CatchingUp()) {
    held_.push_back(action);
  } else {
    Deliver(action);
  }
}

void LivePlayer::Deliver(const KeyAction& action) {
  marks_.Branch(frame_ns_);
  if (action.kind == KeyAction::Kind::kBreak) {
    session_.PressBreak();
  } else {
    session_.PressKey(action.stroke);
  }
}

void LivePlayer::TogglePause() {
  transport_.TogglePause();
  UpdateMute();
}

bool LivePlayer::ToggleMute() {
  muted_ = !muted_;
  UpdateMute();
  return muted_;
}

void LivePlayer::Forward() {
  if (transport_.paused()) {
    transport_.Step();
  } else {
    transport_.SeekBy(static_cast<int64_t>(Transport::kStepNs));
  }
}

bool LivePlayer::Seek(OnScreenDisplay* display) {
  const std::optional<uint64_t> to = transport_.TakeSeek();
  if (!to) return false;
  // Within the frame on the display there is nothing to go to.
  if (!session_.CatchingUp() && *to >= frame_ns_ && *to < platform::Machine::FrameStartNs(pc.frame_index() + 1)) {
    return false;
  }
  if (display != nullptr) {
    display->Say((*to < frame_ns_ ? "Back to " : "Ahead to ") + TimeText(*to, marks_), WallClock::System().NowNs());
  }
  // The frame call of the landing frame presents it (and pauses again when paused); a seek
  // back does not return, a seek ahead lets the run go on to its target.
  session_.SeekTo(*to);
  return true;
}

void LivePlayer::WhilePaused(uint64_t t_ns, bool onward, OnScreenDisplay* display, const std::function<void()>& look) {
  UpdateMute();
  bool go = onward || transport_.TakeStep();
  while (transport_.paused() && !go) {
    look();
    // A signal ends a paused run as it ends a playing one.
    session_.EndIfStopped(t_ns);
    go = Seek(display) || transport_.TakeStep();
  }
  UpdateMute();
  // Frames from here are paced from now on, with the speaker as it stands.
  sound_.GoLive(t_ns, pc.speaker());
}

}  // namespace host
