// The host's keyboard as the show's BIOS keyboard: one mapping for every live front end.
//
// Characters come from the host's text input, so that every layout types what its keys
// show; each is taken as its code page 437 character (characters outside the code page,
// and control characters, are dropped). Keys without a character come as key presses:
// Esc, Enter, Backspace and Tab as their ASCII codes, Ctrl+letter as 01h to 1Ah, the
// cursor block and F1 to F10 as 0 followed by their BIOS scan code, Ctrl+Pause and
// Ctrl+ScrollLock as Ctrl+Break. The keys of the host's commands (commands.h) are taken
// before the show sees them. Nothing here knows a windowing library: each front end turns its events into
// KeyPress values.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/run/commands.h"
#include "platform/keyboard.h"

namespace host {

struct KeyAction {
  enum class Kind : uint8_t {
    kNone,    // neither the show's nor the host's (or typed as text instead)
    kStroke,  // a keystroke for the keyboard buffer
    kBreak,   // Ctrl+Break
    kCommand, // the host's own (commands.h), never seen by the show
  };
  Kind kind = Kind::kNone;
  platform::Keystroke stroke;
  Command command = Command::kNone;
  bool operator==(const KeyAction&) const = default;
};

// What a key press means in the window or the page (front). Plain letters and Space give
// kNone: they arrive as text.
KeyAction MapKeyPress(const KeyPress& press, Front front = Front::kWindow);

// The keystrokes of text typed at once (UTF-8), in order.
std::vector<platform::Keystroke> MapText(std::string_view utf8);

// Key repeat while a key is held, as the keyboard's typematic delivers it to the BIOS:
// the first repeat half a second after the press, then 10.9 a second; only the key
// pressed last repeats. The commands the table marks as repeating (the seeks and the
// frame steps) repeat at the same pace; no other command does. Times are the host's, in
// nanoseconds.
class KeyRepeat {
 public:
  static constexpr uint64_t kDelayNs = 500'000'000;
  static constexpr uint64_t kPeriodNs = 91'743'119;  // 1 / 10.9 s

  // A key (any number that names it, such as a physical key code) went down with this
  // action. A repeated press of the held key (the host's own repeat) changes nothing.
  void Press(uint32_t id, const KeyAction& action, uint64_t now_ns);
  // Text that the key last pressed produced: it repeats that text's keystrokes.
  void Typed(const std::vector<platform::Keystroke>& strokes);
  void Release(uint32_t id);
  void ReleaseAll() { held_ = false; }
  // The repeats due by now_ns, appended to out (one action per repeat).
  void Due(uint64_t now_ns, std::vector<KeyAction>* out);

 private:
  bool held_ = false;
  uint32_t id_ = 0;
  std::vector<KeyAction> actions_;
  uint64_t next_ns_ = 0;
};

}  // namespace host
