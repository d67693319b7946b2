/*
 * Translates a browser key event in two independent ways: PressOf names the key for the host's key
 * map, and TypedBy gives the keystrokes of the character it types. Neither keeps state.
 */
#include "web/page_keys.h"

#include "host/text/cp437.h"

namespace web {

host::KeyPress PressOf(std::string_view key, std::string_view code, int modifiers) {
  using host::Key;
  struct Named {
    std::string_view name;
    Key key;
  };
  static constexpr Named kNamed[] = {
      {"Escape", Key::kEsc},     {"Enter", Key::kEnter},       {"Backspace", Key::kBackspace},
      {"Tab", Key::kTab},        {" ", Key::kSpace},           {"ArrowUp", Key::kUp},
      {"ArrowDown", Key::kDown}, {"ArrowLeft", Key::kLeft},    {"ArrowRight", Key::kRight},
      {"Home", Key::kHome},      {"End", Key::kEnd},           {"PageUp", Key::kPgUp},
      {"PageDown", Key::kPgDn},  {"Insert", Key::kIns},        {"Delete", Key::kDel},
      {"F1", Key::kF1},          {"F2", Key::kF2},             {"F3", Key::kF3},
      {"F4", Key::kF4},          {"F5", Key::kF5},             {"F6", Key::kF6},
      {"F7", Key::kF7},          {"F8", Key::kF8},             {"F9", Key::kF9},
      {"F10", Key::kF10},        {"F11", Key::kF11},           {"F12", Key::kF12},
      {"Pause", Key::kPause},    {"Cancel", Key::kPause},      {"ScrollLock", Key::kScrollLock},
      {"[", Key::kLeftBracket},  {"]", Key::kRightBracket},
  };
  host::KeyPress press;
  press.ctrl = (modifiers & kCtrl) != 0;
  press.alt = (modifiers & kAlt) != 0;
  press.shift = (modifiers & kShift) != 0;
  for (const Named& n : kNamed) {
    if (n.name == key) press.key = n.key;
  }
  // Reached only when no name matched. Ctrl+C arrives with code "KeyC", so the letter is 'C', a
  // capital with or without Shift; "Digit1" has six characters and stays kNone.
  if (press.key == Key::kNone && code.size() == 4 && code.substr(0, 3) == "Key") {
    press.key = Key::kLetter;
    press.letter = code[3];
  }
  return press;
}

std::vector<platform::Keystroke> TypedBy(std::string_view key, int modifiers) {
  // Shift is left out of the mask because the key value already reflects it, as "A" does.
  if ((modifiers & (kCtrl | kAlt | kMeta)) != 0) return {};
  char32_t c = 0;
  // The first character must fill the whole value: "a" passes, while "Shift" decodes one byte of
  // five and gives nothing.
  if (key.empty() || host::DecodeUtf8(key, &c) != key.size()) return {};
  return host::MapText(key);
}

}  // namespace web
