#include "host/realtime/key_map.h"

#include <array>
#include <string>

#include "host/run/key_script.h"
#include "host/text/cp437.h"

namespace host {
namespace {

// Keys without a character, by their names in key scripts (which hold the one table of
// their codes).
std::string_view ScriptName(Key key) {
  switch (key) {
    case Key::kEsc: return "Esc";
    case Key::kEnter: return "Enter";
    case Key::kBackspace: return "Backspace";
    case Key::kTab: return "Tab";
    case Key::kUp: return "Up";
    case Key::kDown: return "Down";
    case Key::kLeft: return "Left";
    case Key::kRight: return "Right";
    case Key::kHome: return "Home";
    case Key::kEnd: return "End";
    case Key::kPgUp: return "PgUp";
    case Key::kPgDn: return "PgDn";
    case Key::kIns: return "Ins";
    case Key::kDel: return "Del";
    case Key::kF1: return "F1";
    case Key::kF2: return "F2";
    case Key::kF3: return "F3";
    case Key::kF4: return "F4";
    case Key::kF5: return "F5";
    case Key::kF6: return "F6";
    case Key::kF7: return "F7";
    case Key::kF8: return "F8";
    case Key::kF9: return "F9";
    case Key::kF10: return "F10";
    default: return {};
  }
}

KeyAction FromScript(std::string_view name) {
  KeyAction a;
  const std::optional<ScriptKey> k = ParseKeyName(name);
  if (!k) return a;
  a.kind = k->is_break ? KeyAction::Kind::kBreak : KeyAction::Kind::kStroke;
  a.stroke = k->stroke;
  return a;
}



}  // namespace

KeyAction MapKeyPress(const KeyPress& p, Front front) {
  // The show's BIOS read gives nothing for F12, with or without a modifier.
  if (p.key == Key::kF12 && (p.ctrl || p.alt || p.shift)) return {};
  if (const Command command = CommandOfKey(p, front); command != Command::kNone) {
    KeyAction a;
    a.kind = KeyAction::Kind::kCommand;
    a.command = command;
    return a;
  }
  if (p.ctrl && !p.alt) {
    switch (p.key) {
      case Key::kPause:
      case Key::kScrollLock: return FromScript("Ctrl+Break");
      case Key::kLetter: return FromScript(std::string("Ctrl+") + p.letter);
      default: break;
    }
  }
  // With Alt the BIOS gives other codes that the show never reads; leave them out.
  if (p.alt) return {};
  // Shift+Tab is the BIOS's back tab: 0, then the Tab key's scan code.
  if (p.key == Key::kTab && p.shift) {
    KeyAction a;
    a.kind = KeyAction::Kind::kStroke;
    a.stroke = {0, 0x0F};
    return a;
  }
  const std::string_view name = ScriptName(p.key);
  return name.empty() ? KeyAction{} : FromScript(name);
}

std::vector<platform::Keystroke> MapText(std::string_view utf8) {
  std::vector<platform::Keystroke> out;
  while (!utf8.empty()) {
    char32_t c = 0;
    size_t used = DecodeUtf8(utf8, &c);
    if (used == 0) {
      utf8.remove_prefix(1);
      continue;
    }
    // The key-script reading of one character gives its code and, for ASCII, the scan
    // code of the key that types it on a US keyboard.
    if (c >= 0x20 && c != 0x7F) {
      if (const std::optional<ScriptKey> k = ParseKeyName(utf8.substr(0, used))) out.push_back(k->stroke);
    }
    utf8.remove_prefix(used);
  }
  return out;
}

void KeyRepeat::Press(uint32_t id, const KeyAction& action, uint64_t now_ns) {
  if (held_ && id == id_) return;
  held_ = true;
  id_ = id;
  actions_.clear();
  // A keystroke repeats, and so do the commands that a held key repeats (the seeks and the
  // frame steps, as in a media player); the others act once a press.
  const CommandEntry* command = action.kind == KeyAction::Kind::kCommand ? FindCommand(action.command) : nullptr;
  if (action.kind == KeyAction::Kind::kStroke || (command != nullptr && command->repeats)) actions_.push_back(action);
  next_ns_ = now_ns + kDelayNs;
}

void KeyRepeat::Typed(const std::vector<platform::Keystroke>& strokes) {
  if (!held_ || !actions_.empty()) return;
  for (const platform::Keystroke& s : strokes) {
    KeyAction a;
    a.kind = KeyAction::Kind::kStroke;
    a.stroke = s;
    actions_.push_back(a);
  }
}

void KeyRepeat::Release(uint32_t id) {
  if (held_ && id == id_) held_ = false;
}

void KeyRepeat::Due(uint64_t now_ns, std::vector<KeyAction>* out) {
  if (!held_ || actions_.empty()) return;
  // After a stall of the host, one repeat, not the whole backlog at once.
  if (now_ns > next_ns_ + kDelayNs) next_ns_ = now_ns;
  while (next_ns_ <= now_ns) {
    out->insert(out->end(), actions_.begin(), actions_.end());
    next_ns_ += kPeriodNs;
  }
}

}  // namespace host
