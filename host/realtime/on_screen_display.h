// The on-screen display: the host's own text over the picture (what the transport did, the
// key waiting for the show, the help), drawn as a layer of its own that no frame, recording
// or screenshot ever contains.
//
// Invariants:
// - The layer is 640 x 400, the text screen's grid of 80 x 25 cells of 8 x 16, drawn in the
//   text screen's font: it lies over the picture at any scale as the picture does.
// - A message said shows for kShowNs, then fades out over kFadeNs; a held one (paused) and
//   the waiting key stay until they are taken away. The help covers the middle while on,
//   fitted between the status lines and the lines at the bottom: never cut off.
// - Render() is pure: the same state and time give the same pixels, so a front end renders
//   only when Changed() says the layer differs from the one it last rendered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/realtime/transport.h"
#include "host/run/commands.h"
#include "platform/keyboard.h"

namespace host {

class OnScreenDisplay {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr uint64_t kShowNs = 1'500'000'000;
  static constexpr uint64_t kFadeNs = 500'000'000;

  // A line that shows for a while: "5 s ahead: 35.2 s, the attract loop", "sound off".
  void Say(std::string text, uint64_t now_ns);
  // Takes the line said away at once while it is text (what is no longer so).
  void Unsay(const std::string& text);
  // A line that stays while set ("" takes it away): "paused at 12.345 s, frame 865, ...".
  void Hold(std::string text);
  // A key of the show waiting in the keyboard buffer ("" when none).
  void SetWaiting(std::string text);
  // The keys' help of a front end (nullopt hides it); held, the help of the text screen held
  // at the end.
  void SetHelp(std::optional<Front> front, bool held = false);
  // The line just above the timeline bar while the pointer is on it: the time under the
  // pointer and the time now ("" when the pointer is elsewhere).
  void SetBar(std::string text);
  // A line at the bottom that stays while set: what a key does on the text screen held at
  // the end ("" takes it away).
  void SetNote(std::string text);
  bool HelpShown() const { return help_.has_value(); }

  // True when anything shows at now_ns.
  bool Visible(uint64_t now_ns) const;
  // True when the layer at now_ns differs from the one last rendered.
  bool Changed(uint64_t now_ns) const;
  // The layer at now_ns as 0xAARRGGBB pixels, kWidth x kHeight; remembers what it drew.
  void Render(uint64_t now_ns, std::vector<uint32_t>* pixels);

  // The text of the lines shown at now_ns, top to bottom, for a front end without a layer
  // (the terminal's status line) and for tests.
  std::vector<std::string> Lines(uint64_t now_ns) const;

 private:
  uint8_t SaidAlpha(uint64_t now_ns) const;
  std::string held_, said_, waiting_, bar_, note_;
  std::optional<Front> help_;
  bool help_held_ = false;
  uint64_t said_ns_ = 0;
  uint64_t version_ = 0;  // counts changes of the texts
  uint64_t drawn_version_ = ~0ull;
  uint8_t drawn_alpha_ = 0;
};

// The note on the text screen held at the end of a show.
inline constexpr char kHeldNote[] = "any key to close";

// A key waiting for the show as a person would name it: "B", "Esc", "F8", "a key".
std::string WaitingKeyName(uint8_t code, uint8_t scan);

// What the display follows of the run at each frame, in every front end: the key of the show
// waiting in the keyboard buffer, and while paused where the run stands, while playing at
// another speed than the show's own that speed.
void FollowRun(OnScreenDisplay& display, const platform::Keyboard& keyboard,
               const Transport& transport, uint64_t frame_index, const StageMarks& marks);

}  // namespace host
