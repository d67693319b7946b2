// Key scripts: keystrokes at virtual times, for runs without a person at the keyboard.
//
// An item is WHEN:KEY. WHEN is seconds since start ("3.5") or seconds since a step of the
// show's sequence began ("@14+1.5", "@14"). KEY is one character (UTF-8, taken as its
// code page 437 character) or a name: Esc, Enter, Space, Tab, Backspace, Up, Down, Left,
// Right, Home, End, PgUp, PgDn, Ins, Del, F1 to F10, Ctrl+A to Ctrl+Z, Ctrl+Break, or a
// keystroke as four hex digits of character code and scan code ("0x002D": code 0, scan 2Dh,
// the keyboard's Alt+X). Items are separated by blanks; items with the same WHEN arrive in the
// order written, as one burst.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace host {

struct ScriptKey {
  int step = 0;            // 0: the time counts from the start of the run
  uint64_t offset_ns = 0;  // after the start, or after the step began
  bool is_break = false;   // Ctrl+Break
  platform::Keystroke stroke;
};

struct KeyScript {
  std::vector<ScriptKey> keys;  // in the order written
};

// A script, or the reason it is malformed (one line, naming the item).
struct KeyScriptResult {
  KeyScript script;
  std::string error;
};
KeyScriptResult ParseKeyScript(std::string_view text);

// The longest virtual time a run, a key's time or a limit may be given: 10^10 s (317 years),
// inside the clock's 64-bit nanoseconds (584 years) with room for a step's start before it.
constexpr uint64_t kLongestVirtualSeconds = 10'000'000'000;

// Seconds as a decimal number ("30", "1.5"), to nanoseconds; nullopt when malformed or
// beyond kLongestVirtualSeconds.
std::optional<uint64_t> ParseVirtualSeconds(std::string_view s);

// One key by its name or character; nullopt when it is neither.
std::optional<ScriptKey> ParseKeyName(std::string_view name);

// A WHEN of a script: seconds since the start of the run (step 0), or since a step began.
struct ScriptTime {
  int step = 0;
  uint64_t offset_ns = 0;
  bool operator==(const ScriptTime&) const = default;
};
// "3.5", "@14", "@14+1.5"; nullopt, with the reason in *error, when malformed.
std::optional<ScriptTime> ParseScriptTime(std::string_view when, std::string* error);
// The WHEN that reads back as exactly this time, to the nanosecond ("@14+1.5", "0.25").
std::string FormatScriptTime(const ScriptTime& time);

// The KEY of an item that reads back as the same keystroke for the show: its name, its
// character, or its codes. A character key is written as its character whatever its scan
// code, since the show reads only the character of such a key.
std::string FormatKeyName(bool is_break, platform::Keystroke stroke);

}  // namespace host
