// The keys, told one way wherever a person may look for them: the closing text of --help,
// the help overlay of the window and of the terminal, the page.
//
// Invariants:
// - The show's keys (what each does, that any other key ends the show, that a key is read
//   only at the end of a pass of the attract loop), then the front end's own, made from the
//   command table (commands.h): a command there is in every help that its front ends show.
//   Whatever front end shows it, the text is the same.
// - Every text is ASCII, so that it reads the same in code page 437 (the help overlay is
//   drawn in the text screen's font) and in UTF-8.
// - The help key is F12: the BIOS key read the show uses (int 16h function 00h) gives no
//   code for F11 and F12, which came with the 101-key keyboard, so the show can never see
//   them; F11 is the full-screen key of most desktops and browsers, so help is the other.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/commands.h"

namespace host {

struct KeyHelpLine {
  std::string_view keys;  // as a person presses them, e.g. "Ctrl+F5"
  std::string_view what;
};

struct KeyHelpSection {
  std::string_view title;
  std::span<const KeyHelpLine> lines;
  std::string_view note;  // a line after them, or empty
};

// The terminal's prefix (telnet's escape): the key after it is the terminal's own command.
constexpr std::string_view kTerminalPrefixName = "Ctrl+]";
constexpr char kTerminalPrefixByte = 0x1D;

// The show's keys, then the front end's own; on the text screen held at the end (held), only
// the front end's keys that work there, and that any other key closes it.
std::span<const KeyHelpSection> KeyHelp(Front front, bool held = false);

// The sections as plain lines: each title, then its lines with the keys in a column of
// their own, indented by `indent` blanks, then its note; lines end with '\n'.
std::string KeyHelpText(std::span<const KeyHelpSection> sections, int indent = 2);

// The front end's help fitted to a box of columns x rows (a terminal's, the window's layer):
// each line wrapped within columns, what follows under the description; where that is too
// tall, without the blank line between the sections; then the front end's own keys alone
// and a line pointing to the rest; then as many lines as fit, the last saying so. Nothing
// for a box too small to say anything.
std::vector<std::string> FittedKeyHelp(Front front, int columns, int rows, bool held = false);

// --help's closing text: the show's keys and the keys of the window and of the terminal.
std::string KeyHelpFooter();

// A control's tooltip on the page (or a window's button): what the command does, and the key
// that does it there, e.g. "pause and go on (Ctrl+P)"; a command without a key of its own
// names the key that does it in a state of the run, "5 s back (Ctrl+Left while playing)".
std::string ControlTitle(Command command, Front front);

// The first line of the window's title and the terminal's help hint, e.g. "F12: keys".
std::string HelpHint(Front front);

}  // namespace host
