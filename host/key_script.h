// Key scripts: keystrokes at virtual times, for runs without a person at the keyboard.
//
// An item is WHEN:KEY. WHEN is seconds since start ("3.5") or seconds since a step of the
// show's sequence began ("@14+1.5", "@14"). KEY is one character (UTF-8, taken as its
// code page 437 character) or a name: Esc, Enter, Space, Tab, Backspace, Up, Down, Left,
// Right, Home, End, PgUp, PgDn, Ins, Del, F1 to F10, Ctrl+A to Ctrl+Z, Ctrl+Break. Items are
// separated by blanks; items with the same WHEN arrive in the order written, as one burst.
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

// One key by its name or character; nullopt when it is neither.
std::optional<ScriptKey> ParseKeyName(std::string_view name);

}  // namespace host
