// What the terminal can show, asked of the terminal itself, and the drawing chosen by it.
//
// The terminal is asked, in one write, for its cell size in pixels (CSI 16 t), whether it
// takes kitty's graphics (a query image of one pixel, which a kitty terminal answers
// "OK") and for its primary device attributes (CSI c), which every terminal answers and
// whose attribute 4 is sixel graphics; where sixel may be drawn, also for its colour
// registers and the largest sixel image it draws (XTSMGRAPHICS: xterm draws nothing of an
// image past its maxGraphicSize, 1000 x 1000 unless configured). Terminals answer in order,
// so the device attributes end the wait: an answer not come by then never comes. Without any
// answer within the wait, nothing is known of the terminal's images; without the registers'
// or the size's answer, a sixel image has 256 registers and the picture's size.
//
// Invariants: the choice keeps what was asked for when the terminal takes it; else it says
// why in one line and draws symbols. Automatically it takes kitty's images, then sixel,
// then symbols. A multiplexer (tmux, screen) answers the device attributes itself and
// swallows kitty's query, so images are chosen in it only when it says it shows them. Sixel
// and kitty images carry their own colours: their colour mode is always the image's full
// colours, whatever TERM, COLORTERM and --terminal-colors say (the last is the symbols').
// Symbols are blocks and sextants under a UTF-8 locale (blocks alone on the Linux console),
// ASCII otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal/picture_renderer.h"

namespace host::terminal {

// The terminal's answers to AskTerminal.
struct TerminalAnswers {
  bool answered = false;  // the device attributes came within the wait
  bool sixel = false;     // attribute 4 among them
  bool kitty = false;     // kitty's query image answered OK
  int registers = 0;      // the sixel colour registers in use; 0 when not told
  PixelSize sixel_max;    // the largest sixel image drawn; {0, 0} when not told
};

// What of the environment bears on the choice.
struct TerminalEnvironment {
  std::string_view term, colorterm;
  bool multiplexer = false;  // TMUX or STY set, or TERM names tmux or screen
  bool utf8 = true;          // the locale's character set
  bool screen = false;       // GNU screen: STY set, or TERM names screen outside tmux
};

// The environment as this process has it (getenv, the locale).
TerminalEnvironment CurrentEnvironment();

// Whether kitty's query goes with the others for --terminal-graphics graphics: for auto and
// kitty, and not on the Linux console, which prints the strings it does not know, nor in
// GNU screen, which takes such a string for its status line.
bool AsksKitty(std::string_view graphics, const TerminalEnvironment& env);

// Whether the sixel questions (registers, largest image) go with the others: for auto and
// sixel, and not on the Linux console nor in kitty, which draw no sixel.
bool AsksSixel(std::string_view graphics, const TerminalEnvironment& env);

struct RenderChoice {
  RenderMode mode;
  std::string note;  // why the kind asked for is not used, in one line; "" when it is
};

// The drawing for --terminal-graphics graphics (auto, symbols, sixel, kitty) and
// --terminal-colors colors (auto, truecolor, 256, 16).
RenderChoice ChooseRenderMode(std::string_view graphics, std::string_view colors, const TerminalEnvironment& env,
                              const TerminalAnswers& answers);

// How long AskTerminal waits for the answers.
constexpr uint64_t kAnswerWaitNs = 300'000'000;

// Asks the terminal on out and reads its answers from in (both the terminal, in
// non-canonical mode without echo while it waits), for at most wait_ns. Everything read
// goes to *input as it came (keys typed meanwhile, the cell size's answer) for the key
// decoder, which drops the answers it does not keep.
TerminalAnswers AskTerminal(int in, int out, bool kitty, bool sixel, uint64_t wait_ns, std::string* input);

// The answers found in bytes the terminal sent (for AskTerminal, and its tests).
TerminalAnswers ParseAnswers(std::string_view bytes);

}  // namespace host::terminal
