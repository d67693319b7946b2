// The adapter's 80 x 25 text screen as a terminal shows it, for the end of a show that went
// back to text mode: what DOS left on the screen stays there until a key.
//
// Invariants: each cell is its character in code page 437, written as UTF-8, in the colours
// of its attribute; light grey on black (the BIOS's attribute) is the terminal's own colours.
// The blanks in that attribute at a row's end are not written. The cursor stands where the
// adapter's cursor location register puts it, and shows.
#pragma once

#include <string>
#include <vector>

#include "platform/vga/vga.h"

namespace host::terminal {

// The text screen of vga as terminal output: the screen cleared, each row written, the
// cursor placed.
std::string TextScreenText(const platform::vga::Adapter& vga);

// Over the text screen at row (1-based, the terminal's) and column 1: the lines as a box in
// reverse video, the cursor put back where it stood.
std::string OverTextScreen(const std::vector<std::string>& lines, int row);

}  // namespace host::terminal
