#include "host/terminal/terminal_mode.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace host::terminal {
namespace {

// Written on taking over: the alternate screen, the cursor hidden, no line wrap (a cell in
// the last column must not move the cursor on), the screen cleared.
constexpr char kTakeSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
// Written on giving back: colours, line wrap, cursor and the normal screen.
constexpr char kRestoreSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Written first when a write was cut short, to end the sequence or image it left open: CAN
// cancels a control sequence and a sixel image; kitty's images end with ST, which a
// terminal without them would show or complain of.
constexpr char kCancel[] = "\x18";
constexpr char kEndKittyImage[] = "\x1b\\";
// Kitty keeps the images it was sent until they are deleted.
constexpr char kDeleteKittyImages[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

struct termios saved_modes;
volatile sig_atomic_t taken = 0;
std::atomic<bool> resized{false};
std::atomic<bool> stop_asked{false};
std::atomic<bool> continued{false};
std::atomic<Graphics> graphics{Graphics::kSymbols};
std::atomic<bool> writing{false};  // a WriteAll is under way

void WriteRaw(const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void OnWindowChange(int) { resized.store(true); }

void OnStop(int) {
  if (taken) {
    // The terminal is given back by the thread that draws on it, at its next frame.
    stop_asked.store(true);
    return;
  }
  // Nothing to give back: stop as by default (the signal, blocked in here, is delivered on
  // return), and go on stopping so from now on.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void OnContinue(int) { continued.store(true); }

void InstallStopHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &sa, nullptr);
}

void OnCrash(int signal_number) {
  TerminalMode::Restore();
  // SA_RESETHAND put the default action back: the signal now ends the process.
  raise(signal_number);
}

void InstallHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnWindowChange;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  // SIGCONT also after a SIGSTOP, which nothing can catch: the shell may have changed the
  // modes and drawn on the screen meanwhile.
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, nullptr);
  InstallStopHandler();
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &crash, nullptr);
}

}  // namespace

std::string TerminalMode::Take() {
  if (taken) return "";
  if (!isatty(STDIN_FILENO)) return "standard input is not a terminal";
  if (!isatty(STDOUT_FILENO)) return "standard output is not a terminal";
  if (tcgetattr(STDIN_FILENO, &saved_modes) != 0) {
    return std::string("cannot read the terminal's modes: ") + std::strerror(errno);
  }
  struct termios raw = saved_modes;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN | ISIG);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  InstallHandlers();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    return std::string("cannot set the terminal's modes: ") + std::strerror(errno);
  }
  taken = 1;
  WriteRaw(kTakeSequence, sizeof kTakeSequence - 1);
  return "";
}

void TerminalMode::Restore() {
  if (!taken) return;
  taken = 0;
  const bool kitty = graphics.load() == Graphics::kKitty;
  if (writing.load()) {
    if (kitty) {
      WriteRaw(kEndKittyImage, sizeof kEndKittyImage - 1);
    } else {
      WriteRaw(kCancel, sizeof kCancel - 1);
    }
  }
  if (kitty) WriteRaw(kDeleteKittyImages, sizeof kDeleteKittyImages - 1);
  WriteRaw(kRestoreSequence, sizeof kRestoreSequence - 1);
  // Answers and keys still unread would otherwise be echoed onto the normal screen.
  tcflush(STDIN_FILENO, TCIFLUSH);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

bool TerminalMode::Taken() { return taken != 0; }

void TerminalMode::SetGraphics(Graphics kind) { graphics.store(kind); }

bool TerminalMode::StopAsked() { return stop_asked.exchange(false); }

bool TerminalMode::Continued() { return continued.exchange(false); }

void TerminalMode::StopHere() {
  signal(SIGTSTP, SIG_DFL);
  // Delivered at once to this thread: the process stops inside raise until SIGCONT.
  raise(SIGTSTP);
  InstallStopHandler();
}

TerminalSize TerminalMode::Size() {
  TerminalSize size;
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel >= ws.ws_col && ws.ws_ypixel >= ws.ws_row) {
      size.cell = {ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row};
    }
  }
  return size;
}

std::atomic<bool>& TerminalMode::Resized() { return resized; }

bool WriteAll(std::string_view text) {
  const char* p = text.data();
  size_t size = text.size();
  writing.store(true);
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    size -= static_cast<size_t>(n);
  }
  writing.store(false);
  return size == 0;
}

}  // namespace host::terminal
