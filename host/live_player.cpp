#include "host/live_player.h"

#include <algorithm>

#include "host/realtime/pacer.h"
#include "platform/machine.h"

namespace host {


LivePlayer::LivePlayer(Session& session, LiveSound& sound, bool muted)
    : session_(session), sound_(sound), muted_(muted) {
  UpdateMute();
}

void LivePlayer::WentLive(uint64_t t_ns) {
  sound_.GoLive(t_ns, session_.speaker());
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

namespace {

uint64_t Frame(uint64_t index) { return platform::Machine::FrameStartNs(index); }

// The frame begun at or before t_ns.
uint64_t FrameAt(uint64_t t_ns) {
  uint64_t index = t_ns / Frame(1);
  while (index > 0 && Frame(index) > t_ns) --index;
  while (Frame(index + 1) <= t_ns) ++index;
  return index;
}

// The start of the first frame begun at or after t_ns: a seek there shows what began at t_ns.
uint64_t FrameFrom(uint64_t t_ns) {
  const uint64_t index = FrameAt(t_ns);
  return Frame(index) == t_ns ? t_ns : Frame(index + 1);
}

}  // namespace

void LivePlayer::Event(const platform::Event& event) {
  marks_.OnEvent(event);
  // On the way to the next stage: it begins here.
  if (transport_.hunting() && session_.CatchingUp() && event.t_ns > finding_from_ &&
      std::any_of(marks_.marks().begin(), marks_.marks().end(), [&](const StageMark& m) { return m.t_ns == event.t_ns; })) {
    transport_.Found(FrameFrom(event.t_ns));
    session_.SeekTo(FrameFrom(event.t_ns));
  }
  if (event.kind != platform::Event::Kind::kExit || event.a == 255) return;
  if (session_.Live()) sound_.pacer().WaitUntil(event.t_ns);
  sound_.Ended(event.t_ns);
}

bool LivePlayer::HoldsTextScreen(int status) const {
  const Options& o = session_.options();
  return status == 0 && !o.keys && o.replay.empty() && !o.until_ns && session_.ShowsText();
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

bool LivePlayer::Do(Command command, OnScreenDisplay* display) {
  const int64_t step = static_cast<int64_t>(Transport::kStepNs);
  const uint64_t now = WallClock::System().NowNs();
  switch (command) {
    case Command::kPause:
      TogglePause();
      return true;
    case Command::kBack:
    case Command::kAhead:
      return Do(CommandWhile(command, transport_.paused()), display);
    case Command::kFrameBack:
      if (!transport_.paused()) TogglePause();
      FrameBack();
      return true;
    case Command::kFrameAhead:
      if (!transport_.paused()) TogglePause();
      transport_.Step();
      return true;
    case Command::kSeekBack:
      transport_.SeekBy(-step);
      return true;
    case Command::kSeekAhead:
      transport_.SeekBy(step);
      return true;
    case Command::kNextStage:
      NextStage(display);
      return true;
    case Command::kPreviousStage:
      PreviousStage();
      return true;
    case Command::kSlower:
      SetSpeed(transport_.speed() / 2, display);
      return true;
    case Command::kFaster:
      SetSpeed(transport_.speed() * 2, display);
      return true;
    case Command::kNormalSpeed:
      SetSpeed(Transport::kNormal, display);
      return true;
    case Command::kMute:
      if (display == nullptr) return false;
      display->Say(ToggleMute() ? "Sound off" : "Sound on", now);
      return true;
    case Command::kNone:
    case Command::kHelp:
    case Command::kScreenshot:
    case Command::kRawScreenshot:
    case Command::kOverview:
    case Command::kLook:
    case Command::kFullscreen:
      return false;
  }
  return false;
}

void LivePlayer::FrameBack() {
  const uint64_t index = FrameAt(Base());
  if (index > 0) transport_.SeekTo(Frame(index - 1));
}

void LivePlayer::NextStage(OnScreenDisplay* display) {
  if (transport_.hunting()) return;  // on the way to one already
  const uint64_t base = Base();
  // Past the frame that shows base: a stage begun within it is the one on the display.
  const uint64_t after = Frame(FrameAt(base) + 1);
  const StageMark* current = nullptr;
  for (const StageMark& m : marks_.marks()) {
    if (m.t_ns >= after) {
      transport_.SeekTo(FrameFrom(m.t_ns));
      return;
    }
    current = &m;
  }
  if (current != nullptr && current->kind == StageMark::Kind::kClosing) {
    if (display != nullptr) display->Say("No stage after the closing", WallClock::System().NowNs());
    return;
  }
  finding_from_ = after > 0 ? after - 1 : 0;
  transport_.SeekToNextStage(base + kFindStageNs);
}

void LivePlayer::PreviousStage() {
  const uint64_t base = Base();
  // The stage on the display: the last begun by the end of the frame that shows base.
  const uint64_t end = Frame(FrameAt(base) + 1);
  const std::vector<StageMark>& marks = marks_.marks();
  size_t current = 0;  // marks before it
  while (current < marks.size() && marks[current].t_ns < end) ++current;
  if (current > 0 && base >= FrameFrom(marks[current - 1].t_ns) + kStageGraceNs) {
    transport_.SeekTo(FrameFrom(marks[current - 1].t_ns));
  } else {
    transport_.SeekTo(current > 1 ? FrameFrom(marks[current - 2].t_ns) : 0);
  }
}

void LivePlayer::SetSpeed(int quarters, OnScreenDisplay* display) {
  transport_.SetSpeed(quarters);
  // Another speed than the show's own stays on the display while it lasts (FollowRun); the
  // show's own again is said once, and taken away once passed (1/2x from 2x).
  if (display == nullptr) return;
  const std::string normal = "Speed " + SpeedText(Transport::kNormal);
  if (transport_.speed() == Transport::kNormal) {
    display->Say(normal, WallClock::System().NowNs());
  } else {
    display->Unsay(normal);
  }
}

bool LivePlayer::Seek(OnScreenDisplay* display) {
  if (transport_.speed() != speed_applied_ && !session_.CatchingUp()) {
    // The clock and the sound start over at the frame on the display, at the new speed.
    speed_applied_ = transport_.speed();
    sound_.SetSpeed(speed_applied_);
    sound_.GoLive(frame_ns_, session_.speaker());
  }
  const std::optional<uint64_t> to = transport_.TakeSeek();
  if (!to) return false;
  // Within the frame on the display there is nothing to go to.
  if (!session_.CatchingUp() && *to >= frame_ns_ && *to < platform::Machine::FrameStartNs(session_.frame_index() + 1)) {
    return false;
  }
  if (display != nullptr) {
    display->Say(transport_.hunting() ? "Ahead to the next stage"
                                      : (*to < frame_ns_ ? "Back to " : "Ahead to ") + TimeText(*to, marks_),
                 WallClock::System().NowNs());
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
  sound_.GoLive(t_ns, session_.speaker());
}

}  // namespace host
