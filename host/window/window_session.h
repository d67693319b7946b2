// The window front end: the show in real time in an SDL2 window (through the window
// module), with the speaker's sound, the keyboard, screenshots and the overview.
//
// Invariants:
// - Each frame call first waits for the wall clock to reach the frame's time (Pacer), then
//   takes the window's events, then hands over the picture, and only when the composed
//   picture differs from the last one handed over (pixels, palette, display off). A frame
//   whose generation is that of the last composed one is not even composed: a still show
//   costs one comparison of two numbers a frame.
// - While the picture stands still and the speaker is silent, two frames of three are taken
//   without waiting, at most two frames ahead of the wall clock; the show's own end waits
//   for its time, so a show never lasts less than its virtual length.
// - Keys reach the show only through the session (PressKey), at frame calls; the host's
//   hotkeys never reach it.
// - While the session catches up headless (--start-at), nothing is paced, presented or
//   read, and the speaker is left alone; the first live frame starts the clock.
// - The speaker's changes go to the audio thread through SpeakerFeed and never wait.
// - The timeline: Ctrl+P pauses at a frame (the frame call waits, taking the window's
//   events, the speaker silent) and resumes; Ctrl+Right while paused lets exactly one frame
//   pass and Ctrl+Left goes one frame back; Ctrl+Left and Ctrl+Right otherwise seek 5 s back
//   and ahead (the commands: host/run/commands.h, done by the live player). The bar along the
//   bottom, shown while the pointer is over it or the show is paused, seeks where it is
//   clicked or dragged. Whenever the run's time jumps, pacing and sound start over there.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "host/realtime/geometry.h"
#include "host/realtime/key_map.h"
#include "host/realtime/live_picture.h"
#include "host/realtime/live_sound.h"
#include "host/realtime/on_screen_display.h"
#include "host/realtime/pacer.h"
#include "host/realtime/screenshot.h"
#include "host/realtime/speaker_device.h"
#include "host/realtime/timeline_bar.h"
#include "host/realtime/transport.h"
#include "host/render/look.h"
#include "host/live_player.h"
#include "host/session.h"
#include "host/driver/driver.h"
#include "host/window/video_settings.h"
#include "host/realtime/overview.h"

namespace host {

class WindowSession : public Frontend {
 public:
  WindowSession(Options options, const QsDriver* driver);
  ~WindowSession() override;

  // Opens the window and the sound; "" or the reason the window cannot open (no sound is
  // not a reason: the show then plays silently, said once on standard error).
  std::string Open();

  // Plays the show and returns its exit status: after a show that ended with status 0 on
  // its own (no --keys, --replay or --until), with the text screen it left, as a PC showed
  // it, held until a key, a click or closing (the window's own keys keep working there and
  // close nothing; a signal ends the hold with 255).
  int Run() { return HoldTextScreen(session_.Run()); }

  void WentLive(uint64_t t_ns) override;
  void Frame(uint64_t t_ns, const platform::FrameSource* frame) override;
  void Speaker(uint64_t t_ns, platform::SpeakerState state) override { player_.Speaker(t_ns, state); }
  void Event(const platform::Event& event) override;
  void RunAgain() override { player_.RunAgain(); }
  // While the pictures are made: the title says so, and closing the window stops it.
  void Waiting() override;

 private:
  void TakeEvents();
  void Act(const KeyAction& action);
  // A command of the table: the live player's, or the window's own presenting.
  void Do(Command command);
  void Picture(const platform::FrameSource& frame);
  void Submit();
  void Mouse(const QsEvent& e);
  // The frame call waits while paused, taking the window's events; onward: a seek ahead
  // was made, whose landing frame pauses again.
  void WhilePaused(uint64_t t_ns, bool onward);
  void WhileSeeking();
  void ShowTitle();
  // The on-screen display: what the show stands at, the key waiting, the layer renewed
  // where it changed.
  void UpdateDisplay();
  // Gives the driver the layer, in the overview shaped for it.
  void SubmitLayer();
  // Holds the text screen; status, or 255 when a signal ends the hold.
  int HoldTextScreen(int status);
  // A picture of width x height to the window: as it is, scaled by the module, or in the
  // crt look made at the size it is shown (only its rows that changed handed over).
  void Show(const uint32_t* pixels, int width, int height);
  // Where such a picture goes in the window now: its size in the window's pixels.
  Size ShownSize(int width, int height) const;
  // The crt look made again for a window whose size changed: while playing, paused or on
  // the way to a seek.
  void FollowSize();
  // The window's own keys on the held text screen (text: its pixels as shown).
  void HeldCommand(Command command, const std::vector<uint32_t>& text);
  // Writes a screenshot, said on standard error; what the display says of it ("" on failure).
  std::string Screenshot(const IndexedImage& shot, ScreenshotShape shape);

  Session session_;
  Look look_ = Look::kPlain;  // the presentation's look, until the person switches it
  CrtPicture crt_;  // the crt look at the window's size
  const QsDriver* driver_;
  QsVideo* video_ = nullptr;
  LiveSound sound_;
  std::string no_sound_;  // why the run has no sound device; "" when it has one
  LivePlayer player_;  // the timeline, the keys to the show, the sound's going live
  KeyRepeat repeat_;
  std::vector<KeyAction> repeats_;
  bool after_repeat_ = false;  // the last key-down was the system's repeat
  bool quit_ = false;
  std::vector<std::string> dropped_;  // the files of a drop, until it is complete

  uint64_t next_look_ns_ = 0;    // when the window next takes its events while seeking
  bool dragging_ = false;    // the button went down on the bar and is held
  int pointer_x_ = -1, pointer_y_ = -1;
  std::string title_ = "quadshow";

  // The picture last handed over.
  LivePicture picture_;
  int taken_early_ = 0;      // frames taken without waiting since the last wait
  std::vector<uint32_t> shown_;  // the picture with the timeline bar over it
  // The overview.
  bool overview_ = false;
  Overview overview_canvas_;
  OverviewState overview_state_;
  std::vector<uint32_t> canvas_;
  int next_screenshot_ = 1;
  OnScreenDisplay display_;
  std::vector<uint32_t> layer_;
  std::vector<uint32_t> wide_layer_;  // layer_ shaped for the overview
  bool layer_shown_ = false;
};

}  // namespace host
