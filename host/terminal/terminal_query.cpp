#include "host/terminal/terminal_query.h"

#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>

namespace host::terminal {
namespace {

// The cell size, kitty's query image (id 31, one RGB pixel, not kept), the device attributes.
constexpr std::string_view kCellQuery = "\x1b[16t";
constexpr std::string_view kKittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr std::string_view kAttributesQuery = "\x1b[c";
// XTSMGRAPHICS: the colour registers in use (1;1), the largest sixel image (2;4). xterm
// answers only with the third parameter given; a terminal without it says nothing or fails.
constexpr std::string_view kSixelQuery = "\x1b[?1;1;0S\x1b[?2;4;0S";

std::string_view Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

Colors SymbolColors(std::string_view colors, const TerminalEnvironment& env) {
  if (colors == "truecolor") return Colors::kTruecolor;
  if (colors == "256") return Colors::k256;
  if (colors == "16") return Colors::k16;
  if (env.colorterm == "truecolor" || env.colorterm == "24bit" || env.term.ends_with("-direct")) {
    return Colors::kTruecolor;
  }
  if (env.term.find("256") != std::string_view::npos) return Colors::k256;
  return Colors::k16;
}

uint64_t NowNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

TerminalEnvironment CurrentEnvironment() {
  TerminalEnvironment env;
  env.term = Env("TERM");
  env.colorterm = Env("COLORTERM");
  env.multiplexer = !Env("TMUX").empty() || !Env("STY").empty() || env.term.starts_with("tmux") ||
                    env.term.starts_with("screen");
  env.screen = !Env("STY").empty() || (env.term.starts_with("screen") && Env("TMUX").empty());
  std::setlocale(LC_CTYPE, "");
  env.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  return env;
}

bool AsksKitty(std::string_view graphics, const TerminalEnvironment& env) {
  return (graphics == "auto" || graphics == "kitty") && env.term != "linux" && !env.multiplexer;
}

bool AsksSixel(std::string_view graphics, const TerminalEnvironment& env) {
  // kitty draws no sixel and logs a parse error for each question.
  return (graphics == "auto" || graphics == "sixel") && env.term != "linux" && env.term != "xterm-kitty";
}

RenderChoice ChooseRenderMode(std::string_view graphics, std::string_view colors, const TerminalEnvironment& env,
                              const TerminalAnswers& answers) {
  RenderChoice choice;
  choice.mode.unicode = env.utf8;
  // The Linux console's fonts have the block elements, not the sextants.
  choice.mode.sextants = env.term != "linux";
  choice.mode.colors = SymbolColors(colors, env);
  Graphics kind = Graphics::kSymbols;
  if (graphics == "auto") {
    if (answers.kitty) {
      kind = Graphics::kKitty;
    } else if (answers.sixel) {
      kind = Graphics::kSixel;
    }
  } else if (graphics == "sixel" || graphics == "kitty") {
    const bool sixel = graphics == "sixel";
    // Without an answer nothing says the terminal lacks them: what was asked for is drawn.
    // tmux and screen never pass kitty's images on (tmux takes them for the pane's title).
    const bool shown = sixel ? answers.sixel : answers.kitty && !env.multiplexer;
    if ((!answers.answered && !(env.multiplexer && !sixel)) || shown) {
      kind = sixel ? Graphics::kSixel : Graphics::kKitty;
    } else {
      const std::string what = sixel ? "sixel images" : "kitty images";
      choice.note = "--terminal-graphics " + std::string(graphics) + ": " +
                    (env.multiplexer ? "tmux or screen here does not pass " + what + " through"
                                     : "the terminal does not show " + what) +
                    "; drawing with symbols";
    }
  }
  choice.mode.graphics = kind;
  if (kind != Graphics::kSymbols) choice.mode.colors = Colors::kTruecolor;
  if (kind == Graphics::kSixel) {
    if (answers.registers > 0) choice.mode.sixel_registers = answers.registers;
    choice.mode.sixel_max = answers.sixel_max;
  }
  return choice;
}

TerminalAnswers ParseAnswers(std::string_view bytes) {
  TerminalAnswers answers;
  for (size_t i = bytes.find('\x1b'); i != std::string_view::npos; i = bytes.find('\x1b', i + 1)) {
    const std::string_view rest = bytes.substr(i);
    if (rest.starts_with("\x1b[?")) {
      // ESC [ ? Ps ; Ps ... c: the primary device attributes.
      const size_t end = rest.find_first_not_of("0123456789;", 3);
      if (end == std::string_view::npos) continue;
      const std::string_view params = rest.substr(3, end - 3);
      if (rest[end] == 'S') {
        // ESC [ ? Pi ; 0 ; Pv S: XTSMGRAPHICS read, 0 its success (mlterm fails the size).
        int n[4] = {0, 0, 0, 0};
        size_t count = 0;
        for (size_t p = 0; p <= params.size() && count < 4; ++count) {
          const size_t next = std::min(params.find(';', p), params.size());
          for (size_t j = p; j < next; ++j) n[count] = std::min(n[count] * 10 + (params[j] - '0'), 1 << 20);
          p = next + 1;
        }
        if (n[1] != 0) continue;
        if (n[0] == 1 && count == 3 && n[2] > 0) answers.registers = n[2];
        if (n[0] == 2 && count == 4 && n[2] > 0 && n[3] > 0) answers.sixel_max = PixelSize{n[2], n[3]};
        continue;
      }
      if (rest[end] != 'c') continue;
      answers.answered = true;
      for (size_t p = 0; p <= params.size();) {
        const size_t next = std::min(params.find(';', p), params.size());
        if (params.substr(p, next - p) == "4") answers.sixel = true;
        p = next + 1;
      }
    } else if (rest.starts_with("\x1b_G")) {
      // ESC _ G i=31 ; OK ESC \: kitty's answer to the query image.
      const size_t end = rest.find("\x1b\\");
      if (end == std::string_view::npos) continue;
      const std::string_view body = rest.substr(3, end - 3);
      const size_t semicolon = body.find(';');
      if (semicolon == std::string_view::npos) continue;
      const std::string_view keys = body.substr(0, semicolon);
      const bool ours = keys == "i=31" || keys.starts_with("i=31,") || keys.find(",i=31") != std::string_view::npos;
      if (ours && body.substr(semicolon + 1) == "OK") answers.kitty = true;
    }
  }
  return answers;
}

TerminalAnswers AskTerminal(int in, int out, bool kitty, bool sixel, uint64_t wait_ns, std::string* input) {
  // No echo, no line editing, no signals from keys while waiting: the answers must neither
  // show nor wait for a newline, and a key typed meanwhile is kept as a key.
  struct termios saved {};
  const bool modes = tcgetattr(in, &saved) == 0;
  if (modes) {
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    quiet.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(in, TCSANOW, &quiet);
  }
  std::string query(kCellQuery);
  if (kitty) query += kKittyQuery;
  if (sixel) query += kSixelQuery;
  query += kAttributesQuery;
  for (std::string_view rest = query; !rest.empty();) {
    const ssize_t n = write(out, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  const size_t start = input->size();
  TerminalAnswers answers;
  const uint64_t end = NowNs() + wait_ns;
  for (uint64_t now = NowNs(); now < end && !answers.answered; now = NowNs()) {
    struct pollfd fd {in, POLLIN, 0};
    const int timeout_ms = static_cast<int>((end - now + 999'999) / 1'000'000);
    const int ready = poll(&fd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (fd.revents & POLLIN) == 0) break;
    char buffer[512];
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    input->append(buffer, static_cast<size_t>(n));
    answers = ParseAnswers(std::string_view(*input).substr(start));
  }
  if (modes) tcsetattr(in, TCSANOW, &saved);
  return answers;
}

}  // namespace host::terminal
