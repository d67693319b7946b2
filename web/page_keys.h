// The page's keys as the host's key map takes them: a DOM KeyboardEvent's key and code values
// and its modifiers (Ctrl 1, Alt 2, Shift 4, Meta 8).
#pragma once

#include <string_view>
#include <vector>

#include "host/realtime/key_map.h"
#include "platform/keyboard.h"

namespace web {

constexpr int kCtrl = 1, kAlt = 2, kShift = 4, kMeta = 8;

// Named keys by their key value (the brackets too, the keys the layout marks [ and ], as the
// window takes them), letters by the physical key, so that Ctrl+C is Ctrl+C in every layout.
host::KeyPress PressOf(std::string_view key, std::string_view code, int modifiers);

// The keystrokes of a key that types a character as the layout types it (one character,
// without Ctrl, Alt or Meta); none for any other key.
std::vector<platform::Keystroke> TypedBy(std::string_view key, int modifiers);

}  // namespace web
