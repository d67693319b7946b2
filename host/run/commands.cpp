/*
 * Keeps one constant table of commands and answers lookups in it by scanning it from the top. A
 * key press in the window or on the page goes through CommandOfKey, a key name typed after the
 * terminal's prefix through CommandOfTerminalKey, and CommandWhile then settles what back and
 * ahead mean for a paused or playing run. Offers decides whether an entry counts for a front end,
 * and WorksHeld and CommandOfKey build on it. Nothing here changes at run time, so the calls need
 * no order.
 */
#include "host/run/commands.h"

namespace host {
namespace {

constexpr uint8_t kWindow = static_cast<uint8_t>(Front::kWindow);
constexpr uint8_t kPage = static_cast<uint8_t>(Front::kPage);
// The fronts and held fields are sets of Front bits: kBoth is 1 | 2 = 3, and kTerminals is 4 | 8 =
// 12.
constexpr uint8_t kBoth = kWindow | kPage;
constexpr uint8_t kTerminals = static_cast<uint8_t>(Front::kTerminal) | static_cast<uint8_t>(Front::kTerminalImages);

constexpr KeyPress Ctrl(Key key, char letter = 0) { return {key, letter, true, false, false}; }

// An entry that leaves out its last field, held, gets 0 there and fails WorksHeld for every front
// end. The first terminal key must be filled before the second, because Offers looks at the first
// alone.
constexpr std::array<CommandEntry, 19> kCommands = {{
    {Command::kHelp, "help", {Key::kF12}, kBoth, {"h", "?"}, "this help, on and off",
     "the keys of the show and of the page, on and off", false, false, kWindow | kTerminals},
    {Command::kPause, "pause", Ctrl(Key::kLetter, 'P'), kBoth, {"p"}, "pause and go on", {}},
    {Command::kAhead, "ahead", Ctrl(Key::kRight), kBoth, {}, "5 s ahead; one frame ahead while paused", {}, false,
     true},
    {Command::kBack, "back", Ctrl(Key::kLeft), kBoth, {}, "5 s back; one frame back while paused", {}, false,
     true},
    {Command::kFrameAhead, "frame-ahead", {}, 0, {"."}, "one frame ahead (pauses)", {}, false, true},
    {Command::kFrameBack, "frame-back", {}, 0, {","}, "one frame back (pauses)", {}, false, true},
    {Command::kSeekAhead, "seek-ahead", {}, 0, {"Right", ">"}, "5 s ahead", {}, false, true},
    {Command::kSeekBack, "seek-back", {}, 0, {"Left", "<"}, "5 s back", {}, false, true},
    {Command::kNextStage, "next-stage", Ctrl(Key::kPgDn), kBoth, {"PgDn"}, "to the next stage", {}},
    {Command::kPreviousStage, "previous-stage", Ctrl(Key::kPgUp), kBoth, {"PgUp"},
     "to the start of this stage, or the one before", {}},
    {Command::kFaster, "faster", Ctrl(Key::kRightBracket), kBoth, {"]"}, "twice as fast (up to 4x)", {}},
    {Command::kSlower, "slower", Ctrl(Key::kLeftBracket), kBoth, {"["}, "half as fast (down to 1/4x)", {}},
    {Command::kNormalSpeed, "normal-speed", Ctrl(Key::kBackspace), kBoth, {"Backspace"}, "the show's own speed",
     {}},
    {Command::kScreenshot, "screenshot", Ctrl(Key::kF5), kBoth, {"s"},
     "screenshot as the screen looked (4:3, 1600 x 1200)", "screenshot of the frame (an indexed PNG)", false, false,
     kWindow | kTerminals},
    {Command::kRawScreenshot, "raw-screenshot", {Key::kF5, 0, true, false, true}, kWindow, {},
     "screenshot of the raw 320 x 200 frame", {}, false, false, kWindow},
    {Command::kMute, "mute", Ctrl(Key::kF8), kBoth, {"m"}, "sound off and on", {}},
    {Command::kOverview, "overview", Ctrl(Key::kF2), kBoth, {}, "the overview of the whole virtual screen", {}},
    {Command::kLook, "look", Ctrl(Key::kF3), kBoth, {"c"}, "the crt look on and off (the 70 Hz monitor's lines)", {},
     true, false, kWindow},
    {Command::kFullscreen, "fullscreen", {Key::kEnter, 0, false, true}, kBoth, {}, "full screen", {}, false, false,
     kWindow},
}};

std::string_view KeyName(Key key) {
  switch (key) {
    case Key::kNone: return "";
    case Key::kEsc: return "Esc";
    case Key::kEnter: return "Enter";
    case Key::kBackspace: return "Backspace";
    case Key::kTab: return "Tab";
    case Key::kSpace: return "Space";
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
    case Key::kF11: return "F11";
    case Key::kF12: return "F12";
    case Key::kPause: return "Pause";
    case Key::kScrollLock: return "ScrollLock";
    case Key::kLetter: return "";
    case Key::kLeftBracket: return "[";
    case Key::kRightBracket: return "]";
  }
  return "";
}

}  // namespace

std::span<const CommandEntry> Commands() { return kCommands; }

// The pointer leads into the constant table, so it stays valid and is not to be freed.
// Command::kNone has no entry and gives nullptr.
const CommandEntry* FindCommand(Command command) {
  for (const CommandEntry& e : kCommands) {
    if (e.command == command) return &e;
  }
  return nullptr;
}

bool Offers(const CommandEntry& entry, Front front) {
  // The terminals are judged by their key names and not by fronts, which has no terminal bit set
  // in this table.
  if (front == Front::kTerminalImages) return !entry.terminal_keys[0].empty();
  if (front == Front::kTerminal) return !entry.terminal_keys[0].empty() && !entry.needs_pixels;
  return (entry.fronts & static_cast<uint8_t>(front)) != 0 && entry.key.key != Key::kNone;
}

// Both tests must pass: raw-screenshot works held in the window, but not in a terminal, where it
// has no key.
bool WorksHeld(Command command, Front front) {
  const CommandEntry* entry = FindCommand(command);
  return entry != nullptr && Offers(*entry, front) && (entry->held & static_cast<uint8_t>(front)) != 0;
}

// Modifiers must match exactly in the first pass, which has to come before the one that drops
// Shift. In the window Ctrl+Shift+F5 is thus raw-screenshot; the page does not offer that entry,
// so there the second pass finds Ctrl+F5 and gives screenshot.
Command CommandOfKey(const KeyPress& press, Front front) {
  for (const CommandEntry& e : kCommands) {
    if (Offers(e, front) && e.key == press) return e.command;
  }
  // Shift held with a command's key that has none is that command (Ctrl+Shift+P pauses).
  if (press.shift) {
    KeyPress unshifted = press;
    unshifted.shift = false;
    for (const CommandEntry& e : kCommands) {
      if (Offers(e, front) && e.key == unshifted) return e.command;
    }
  }
  return Command::kNone;
}

// The match is exact, case included, and takes no account of the front end: "c" gives kLook even
// where Offers refuses it to a terminal without images.
Command CommandOfTerminalKey(std::string_view name) {
  for (const CommandEntry& e : kCommands) {
    for (std::string_view k : e.terminal_keys) {
      // Unused slots are empty strings; without this test an empty name would match the first of
      // them.
      if (!k.empty() && k == name) return e.command;
    }
  }
  return Command::kNone;
}

std::string KeyPressName(const KeyPress& press) {
  std::string name;
  if (press.ctrl) name += "Ctrl+";
  if (press.alt) name += "Alt+";
  if (press.shift) name += "Shift+";
  // KeyName has no text for kLetter, so the letter comes from the press itself.
  if (press.key == Key::kLetter) return name + press.letter;
  return name.append(KeyName(press.key));
}

// Ctrl+Right gives kAhead from the table, which becomes kFrameAhead while paused and kSeekAhead
// while playing.
Command CommandWhile(Command command, bool paused) {
  switch (command) {
    case Command::kBack: return paused ? Command::kFrameBack : Command::kSeekBack;
    case Command::kAhead: return paused ? Command::kFrameAhead : Command::kSeekAhead;
    default: return command;
  }
}

}  // namespace host
