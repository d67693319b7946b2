// The live player: what every front end that plays the show in real time does around the
// session's frame calls, the same way for the window, the terminal and the page. A front end
// holds one beside its session and its live sound, calls it from its own Frontend methods,
// and keeps only what is its own: how it takes input, how it waits, what it presents.
//
// Invariants:
// - The frame on the display (frame_ns) is the last frame shown live; the transport knows it
//   too, so that a seek by a step counts from there.
// - Whenever the run is live again (its start, a seek's landing, the end of a pause) the
//   clock and the sound start over at that frame, the speaker as the run has left it.
// - The sound is silent while the run is paused or muted by the person.
// - The person's keys reach the show through the session, at frame calls; typed while the
//   run catches up, they wait for its landing. Each sets the run's course from the frame on
//   the display: the stage marks beyond it go.
// - A seek within the frame on the display does nothing; one back makes the run again from
//   its start and does not return.
// - The commands of the table (host/run/commands.h) that act on the run are done here
//   alone (Do), for every front end; a front end does only those of its presenting.
// - A seek to a stage lands on the first frame begun at or after the stage's start; when
//   the next stage is not known yet, the run goes on headless until it begins (at most
//   kFindStageNs) and lands there.
// - The speed (1/4x to 4x) is the player's, never the run's: it takes effect at the next
//   frame call, the clock and the sound starting over there.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/realtime/key_map.h"
#include "host/realtime/live_sound.h"
#include "host/realtime/on_screen_display.h"
#include "host/realtime/timeline_bar.h"
#include "host/realtime/transport.h"
#include "host/session.h"
#include "platform/host.h"

namespace host {

class LivePlayer {
 public:
  // muted: the person's mute at the start (--mute).
  LivePlayer(Session& session, LiveSound& sound, bool muted);

  Transport& transport() { return transport_; }
  const Transport& transport() const { return transport_; }
  const StageMarks& marks() const { return marks_; }
  uint64_t frame_ns() const { return frame_ns_; }
  bool paused() const { return transport_.paused(); }
  bool muted() const { return muted_; }

  // --- From the front end's Frontend calls of the same names ---
  void WentLive(uint64_t t_ns);
  // First thing at every frame call: true when the frame is shown live, and then it is the
  // frame on the display.
  bool Reached(uint64_t t_ns);
  void Speaker(uint64_t t_ns, platform::SpeakerState state) { sound_.Change(t_ns, state); }
  // The show's own end waits for its time (a frame may have been taken early) and lets the
  // last sound play out.
  void Event(const platform::Event& event);
  void RunAgain() { marks_.Rewind(); }
  // Whether a run that ended with status holds the text screen the PC returned to until the
  // person moves: a show that ended with 0 by itself, not at the end of a script or a limit
  // (--keys, --replay, --until).
  bool HoldsTextScreen(int status) const;

  // --- The person's requests ---
  // A key for the show (a stroke or Ctrl+Break).
  void Press(const KeyAction& action);
  // Does a command on the run and returns true, with what it did said on the display if
  // there is one; false for a command of the front end's own presenting (help, screenshots,
  // overview, full screen), and mute where the front end has its own (the page's).
  bool Do(Command command, OnScreenDisplay* display);
  void TogglePause();
  // Returns whether the sound is now muted.
  bool ToggleMute();
  int speed() const { return transport_.speed(); }

  static constexpr uint64_t kFindStageNs = 120'000'000'000;
  // Within this of a stage's start, the previous stage is the one before.
  static constexpr uint64_t kStageGraceNs = 1'000'000'000;

  // Makes the seek the transport holds, if any, at this frame call: true when the run goes
  // on towards a target ahead (a seek back does not return). Where it goes is said on the
  // display, if there is one.
  bool Seek(OnScreenDisplay* display);
  // The frame call waits here while paused. look() is the front end's turn (wait a moment,
  // take input, show); after each, a signal ends the run, and a step, a seek or the end of
  // the pause ends the wait. onward: a seek ahead was made at this call, whose landing frame
  // pauses again. Then frames are paced from now on.
  void WhilePaused(uint64_t t_ns, bool onward, OnScreenDisplay* display, const std::function<void()>& look);

 private:
  void Deliver(const KeyAction& action);
  // Where the requests count from: the target asked last, or the frame on the display.
  uint64_t Base() const { return transport_.seeking().value_or(frame_ns_); }
  void FrameBack();
  void NextStage(OnScreenDisplay* display);
  void PreviousStage();
  void SetSpeed(int quarters, OnScreenDisplay* display);
  void UpdateMute() { sound_.SetMuted(muted_ || transport_.paused()); }

  Session& session_;
  LiveSound& sound_;
  Transport transport_;
  StageMarks marks_;
  uint64_t frame_ns_ = 0;
  bool muted_ = false;
  int speed_applied_ = Transport::kNormal;  // the clock's and the sound's
  uint64_t finding_from_ = 0;               // the next stage is sought after this time
  std::vector<KeyAction> held_;  // the show's keys typed on the way to a seek's target
};

}  // namespace host
