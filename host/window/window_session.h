// The window front end: the show in real time in an SDL2 window (through the window
// module), with the speaker's sound, the keyboard, screenshots and the overview.
//
// Invariants:
// - Each frame call first waits for the wall clock to reach the frame's time (Pacer), then
//   takes the window's events, then hands over the picture, and only when the composed
//   picture differs from the last one handed over (pixels, palette, display off): a still
//   show costs one composition and one comparison a frame and no upload or presentation.
// - Keys reach the show only through the session (PressKey), at frame calls; the host's
//   hotkeys never reach it.
// - While the session catches up headless (--start-at), nothing is paced, presented or
//   read, and the speaker is left alone; the first live frame starts the clock.
// - The speaker's changes go to the audio thread through SpeakerFeed and never wait.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/png.h"
#include "host/realtime/key_map.h"
#include "host/realtime/pacer.h"
#include "host/realtime/speaker_feed.h"
#include "host/session.h"
#include "host/window/driver.h"
#include "host/window/overview.h"

namespace host {

class WindowSession : public Session {
 public:
  WindowSession(Options options, const QsDriver* driver);
  ~WindowSession() override;

  // Opens the window and the sound; "" or the reason the window cannot open (no sound is
  // not a reason: the show then plays silently, said once on standard error).
  std::string Open();

  bool WantsFrames() const override { return true; }
  void OnFrame(uint64_t t_ns, const platform::FrameSource* frame) override;
  void OnSpeaker(uint64_t t_ns, platform::SpeakerState state) override;
  void OnEvent(const platform::Event& event) override;

 private:
  void TakeEvents();
  void Act(const KeyAction& action);
  void Hotkey(host::Hotkey hotkey);
  void Picture(const platform::FrameSource& frame);
  void Submit();
  static void FillAudio(void* user, int16_t* samples, int count);

  const QsDriver* driver_;
  QsVideo* video_ = nullptr;
  QsAudio* audio_ = nullptr;
  Pacer pacer_;
  std::unique_ptr<SpeakerFeed> feed_;
  KeyRepeat repeat_;
  std::vector<KeyAction> repeats_;
  bool after_repeat_ = false;  // the last key-down was the system's repeat
  bool quit_ = false;
  bool caught_up_ = false;
  std::optional<uint64_t> end_ns_;  // the show's own end (not Ctrl+Break or a stop)  // live (not catching up headless) at the last frame

  // The picture last handed over.
  bool have_picture_ = false;
  bool blank_ = false;
  std::vector<uint8_t> indexed_, indexed_new_;
  std::vector<uint32_t> palette_, palette_new_;
  std::vector<uint32_t> xrgb_;
  // The overview.
  bool overview_ = false;
  Overview overview_canvas_;
  OverviewState overview_state_;
  IndexedImage virtual_screen_;
  std::vector<uint32_t> canvas_;
  int next_screenshot_ = 1;
};

}  // namespace host
