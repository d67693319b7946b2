// The person's controls of a live run: one table of commands for every front end. Each entry
// is a command, its key in the window and the page, its keys after the terminal's prefix,
// and its help line; the front ends' dispatch, --help, the window's and the terminal's help
// and the page's keys are all made from it. A control is added here, as one entry, and its
// action where the live player does the commands (host/live_player.cpp) or, for what only
// a front end can do (help, screenshots, overview, full screen), in the front ends.
//
// Invariants:
// - A key of the window and the page names one command at most, and so does a key after
//   the terminal's prefix; a command's key is never one the show reads (F12 with no
//   modifier, or Ctrl or Alt with a key the show gets no code for, or the prefix).
// - The page offers what it can do in a browser; the terminal what it can draw: a command
//   that needs the picture's pixels (the crt look) only where it draws images (sixel, kitty).
// - Every text is ASCII (the help is drawn in the text screen's code page 437 font too).
// - On the text screen held at the end of a show, a front end does a command only where the
//   table marks it as working there (WorksHeld), and its help there tells those alone.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

// The host's keys as every live front end names them.
enum class Key : uint8_t {
  kNone,
  kEsc, kEnter, kBackspace, kTab, kSpace,
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kPause, kScrollLock,
  kLetter,  // A to Z, in KeyPress::letter
  kLeftBracket, kRightBracket,  // the keys the layout marks [ and ]
};

struct KeyPress {
  Key key = Key::kNone;
  char letter = 0;  // 'A' to 'Z' for Key::kLetter
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool operator==(const KeyPress&) const = default;
};

enum class Command : uint8_t {
  kNone,
  kHelp,
  kPause,
  kBack,            // 5 s back; one frame back while paused
  kAhead,           // 5 s ahead; one frame ahead while paused
  kFrameBack,       // one frame back, pausing
  kFrameAhead,      // one frame ahead, pausing
  kSeekBack,        // 5 s back, also while paused
  kSeekAhead,       // 5 s ahead, also while paused
  kPreviousStage,
  kNextStage,
  kSlower,
  kFaster,
  kNormalSpeed,
  kMute,
  kScreenshot,
  kRawScreenshot,
  kOverview,
  kLook,            // the crt look on and off
  kFullscreen,
};

// kTerminal is the terminal drawing symbols, kTerminalImages the terminal drawing sixel or
// kitty images: the same keys, and those that need the pixels besides.
enum class Front : uint8_t { kWindow = 1, kPage = 2, kTerminal = 4, kTerminalImages = 8 };

struct CommandEntry {
  Command command = Command::kNone;
  std::string_view name;            // its name for the page and in messages: "pause"
  KeyPress key;                     // in the window and the page (Key::kNone: none there)
  uint8_t fronts = 0;               // of Front: where it is offered
  std::array<std::string_view, 2> terminal_keys;  // after the prefix, as the terminal names them
  std::string_view what;            // the help line
  std::string_view what_on_page;    // the page's, where it differs ("": the same)
  bool needs_pixels = false;        // the terminal offers it only where it draws images
  bool repeats = false;             // a held key repeats it, as a media player's seeks and steps
  uint8_t held = 0;                 // of Front: where it works on the text screen held at the end
};

// The table, in the order the help tells it.
std::span<const CommandEntry> Commands();
const CommandEntry* FindCommand(Command command);
bool Offers(const CommandEntry& entry, Front front);
// Whether a front end does the command on the text screen held at the end of a show (the run
// over, nothing is left to pause, seek, speed up or hear there).
bool WorksHeld(Command command, Front front);
// Either of the terminal's fronts.
constexpr bool IsTerminal(Front front) { return front == Front::kTerminal || front == Front::kTerminalImages; }

// The command of a key in the window or the page (kNone: none).
Command CommandOfKey(const KeyPress& press, Front front);
// The command of a key after the terminal's prefix, named as the terminal's input names it.
Command CommandOfTerminalKey(std::string_view name);

// A key as a person presses it: "Ctrl+Shift+F5", "Alt+Enter", "Ctrl+]".
std::string KeyPressName(const KeyPress& press);

// What a command does in the state of the run: back and ahead are a seek of 5 s while the
// run plays and a frame while it is paused; every other command is itself.
Command CommandWhile(Command command, bool paused);

}  // namespace host
