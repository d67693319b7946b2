// The adapter's 80 x 25 text screen as a terminal shows it, for the end of a show that went
// back to text mode: what DOS left on the screen stays there until a key.
//
// Invariants: each cell is its character in code page 437, written as UTF-8, in the colours
// of its attribute; light grey on black (the BIOS's attribute) is the terminal's own colours.
// The blanks in that attribute at a row's end are not written. The cursor stands where the
// adapter's cursor location register puts it, and shows.
#pragma once

#include <string>

#include "platform/vga/vga.h"

namespace host::terminal {

// The text screen of vga as terminal output: the screen cleared, each row written, the
// cursor placed.
std::string TextScreenText(const platform::vga::Adapter& vga);

// Takes the terminal, shows vga's text screen and gives the terminal back after a key, a
// stop signal (SIGINT, SIGTERM, SIGHUP) or the terminal gone; nothing when it cannot be taken.
void HoldTextScreen(const platform::vga::Adapter& vga);

}  // namespace host::terminal
