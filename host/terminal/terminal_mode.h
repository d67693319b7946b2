// The terminal taken over for the show, and given back as it was in every way a run ends.
//
// Invariants: while taken, standard input is in raw mode (no echo, no line editing, no
// signals from keys: Ctrl+C arrives as 03h) and standard output shows the alternate screen
// with the cursor hidden and line wrap off. Restore() puts back the saved modes and the
// normal screen; it is safe in a signal handler (only write and tcsetattr) and does nothing
// the second time. It writes only what the terminal in use understands: an image or
// sequence that a write cut short left open is ended as the kind of drawing in use ends it
// (CAN for symbols and sixel, ST for kitty's images, whose terminal also drops its images). A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) restores the
// terminal and then ends the process with that signal.
// Job control: SIGTSTP while taken only asks (StopAsked); the owner gives the terminal back,
// stops (StopHere) and takes it again when continued. SIGTSTP while not taken stops the
// process at once. SIGCONT is noted (Continued), also after a SIGSTOP, so that the owner
// takes the terminal again and draws everything anew.
#pragma once

#include <atomic>
#include <string>

#include "host/terminal/input_decoder.h"
#include "host/terminal/picture_renderer.h"

namespace host::terminal {

struct TerminalSize {
  int cols = 80, rows = 24;
  PixelSize cell;  // {0, 0} when the terminal does not say
};

class TerminalMode {
 public:
  // Takes the terminal over; "" on success, else the reason in one line.
  static std::string Take();
  // Gives the terminal back (modes, screen, cursor, colours). Async-signal-safe.
  static void Restore();
  static bool Taken();
  // The kind of drawing the terminal shows, for Restore (symbols until said).
  static void SetGraphics(Graphics graphics);

  // Whether SIGTSTP, or SIGCONT, came since the last call.
  static bool StopAsked();
  static bool Continued();
  // Stops the process as SIGTSTP does by default; returns once it is continued.
  static void StopHere();

  // The size now, from the terminal driver.
  static TerminalSize Size();
  // Set by SIGWINCH; cleared by the reader.
  static std::atomic<bool>& Resized();
};

// Writes all of text to standard output in as few calls as the terminal takes; false
// when the terminal is gone. Restore knows whether it came in the middle of one.
bool WriteAll(std::string_view text);

}  // namespace host::terminal
