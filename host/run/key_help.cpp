/*
 * Turns the command table and a fixed list of the show's keys into help sections, and those into
 * text. One FrontHelp per front end builds its strings once and keeps them in a function's static,
 * so the views that KeyHelp hands out stay valid while the program runs. KeyHelpText lays sections
 * out in columns, and FittedKeyHelp wraps that text and shortens it in steps until it fits a box.
 * KeyHelpFooter, ControlTitle and HelpHint make the shorter texts from the same data.
 */
#include "host/run/key_help.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "host/run/build_parts.h"

namespace host {
namespace {

constexpr std::array<KeyHelpLine, 5> kShowKeys = {{
    {"$ B C D S T", "show one of six messages on the picture"},
    {"g  p", "show \"gel\" or \"sau\" in place of the counter"},
    {"m", "add 123 to the counter"},
    {"n", "set the counter to 42"},
    {"any other key", "end the show: a closing transition, then the text screen"},
}};

constexpr KeyHelpSection kShowSection = {
    "The show's keys (case matters):", kShowKeys,
    "A key is read only at the end of a pass of the loop, up to about 9 s later."};

// A front end's help, made from the command table once.
class FrontHelp {
 public:
  // The title is kept as a view, so it must outlive the object; the callers pass string literals.
  FrontHelp(Front front, std::string_view title, bool held = false) {
    const std::string prefix = std::string(kTerminalPrefixName) + " ";
    for (const CommandEntry& e : Commands()) {
      if (!Offers(e, front) || (held && !WorksHeld(e.command, front))) continue;
      if (IsTerminal(front)) {
        keys_.push_back(prefix + std::string(e.terminal_keys[0]));
        // A second terminal key is told inside the description, as in "this help, on and off (also
        // Ctrl+] ?)".
        what_.push_back(std::string(e.what) +
                        (e.terminal_keys[1].empty() ? "" : " (also " + prefix + std::string(e.terminal_keys[1]) + ")"));
        // Gathers the keys that need pixels for the note below. Offers has already dropped such
        // entries for kTerminal, so its note stays empty.
        if (e.needs_pixels && !held) note_ += (note_.empty() ? "" : ", ") + keys_.back();
      } else {
        keys_.push_back(KeyPressName(e.key));
        what_.emplace_back(front == Front::kPage && !e.what_on_page.empty() ? e.what_on_page : e.what);
      }
    }
    // Job control, the terminal's own and no command of a run.
    if (IsTerminal(front)) {
      keys_.emplace_back("Ctrl+Z");
      what_.emplace_back("suspend (fg goes on); no key of the show here");
    }
    if (!note_.empty()) note_ += ": only where the terminal draws sixel or kitty images.";
    if (held) note_ = "Any other key closes it.";
    // The lines are views into keys_ and what_, so they are made only once both vectors have
    // stopped growing: a reallocation would leave earlier views dangling. For the same reason
    // note_ is final before sections_ takes it.
    for (size_t i = 0; i < keys_.size(); ++i) lines_.push_back({keys_[i], what_[i]});
    sections_ = {kShowSection, {title, lines_, note_}};
    held_ = held;
  }
  // Held, the show is over: its keys are not told.
  std::span<const KeyHelpSection> sections() const { return std::span(sections_).subspan(held_ ? 1 : 0); }

 private:
  // These own the text that lines_ and sections_ point into. A copied FrontHelp would still point
  // into the one it was copied from.
  std::vector<std::string> keys_, what_;
  std::string note_;
  std::vector<KeyHelpLine> lines_;
  std::array<KeyHelpSection, 2> sections_;
  bool held_ = false;
};

}  // namespace

// Without held the span has two sections, the show's at index 0 and the front end's at 1; with
// held it has the front end's alone, or nothing for the page. The held texts are built at the
// first held call.
std::span<const KeyHelpSection> KeyHelp(Front front, bool held) {
  if (held) {
    static const FrontHelp window(Front::kWindow, "The show has ended; of the window's own keys these work here:", true);
    static const FrontHelp terminal(Front::kTerminal, "The show has ended; of the terminal's own keys these work here:",
                                    true);
    static const FrontHelp terminal_images(Front::kTerminalImages,
                                           "The show has ended; of the terminal's own keys these work here:", true);
    switch (front) {
      case Front::kWindow: return window.sections();
      case Front::kTerminal: return terminal.sections();
      case Front::kTerminalImages: return terminal_images.sections();
      case Front::kPage: return {};  // the page holds no text screen
    }
    return {};
  }
  static const FrontHelp window(Front::kWindow, "The window's own keys (never seen by the show):");
  static const FrontHelp terminal(Front::kTerminal, "The terminal's own keys (never seen by the show):");
  static const FrontHelp terminal_images(Front::kTerminalImages, "The terminal's own keys (never seen by the show):");
  static const FrontHelp page(Front::kPage, "The page's own keys (never seen by the show):");
  switch (front) {
    case Front::kWindow: return window.sections();
    case Front::kTerminal: return terminal.sections();
    case Front::kTerminalImages: return terminal_images.sections();
    case Front::kPage: return page.sections();
  }
  return {};
}

std::string KeyHelpText(std::span<const KeyHelpSection> sections, int indent) {
  // One width serves all sections, so their descriptions line up, and width + 2 - l.keys.size()
  // below cannot go under 2. In the terminal's help the longest key is "Ctrl+] Backspace" with 16
  // characters, so "Ctrl+] p" with 8 is followed by 10 blanks.
  size_t width = 0;
  for (const KeyHelpSection& s : sections) {
    for (const KeyHelpLine& l : s.lines) width = std::max(width, l.keys.size());
  }
  std::string out;
  for (const KeyHelpSection& s : sections) {
    if (!out.empty()) out.append("\n");
    out.append(s.title).append("\n");
    for (const KeyHelpLine& l : s.lines) {
      out.append(static_cast<size_t>(indent), ' ').append(l.keys);
      out.append(width + 2 - l.keys.size(), ' ').append(l.what).append("\n");
    }
    if (!s.note.empty()) out.append(s.note).append("\n");
  }
  return out;
}

namespace {

// The lines of text, each wrapped within columns at blanks (or anywhere in a word too long),
// a line's rest under the start of its description (after the first run of two blanks).
std::vector<std::string> Wrapped(const std::string& text, int columns) {
  std::vector<std::string> out;
  const size_t width = static_cast<size_t>(columns);
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    const size_t gap = line.find("  ", line.find_first_not_of(' '));
    size_t hang = gap == std::string::npos ? 2 : line.find_first_not_of(' ', gap);
    // A deep hang would leave too narrow a column for the text. With a hang of 20, a width of 40
    // keeps it, but at 30 the sum 32 is too much and the hang falls to 2.
    if (hang == std::string::npos || hang + 12 > width) hang = std::min<size_t>(2, width / 4);
    while (line.size() > width) {
      // The search starts at index width, one past the last column, so a piece that fills the
      // width exactly is still cut at the blank after it.
      size_t cut = line.rfind(' ', width);
      // A blank within the hang is no place to cut: the piece would hold only blanks and the same
      // text would come round again without end.
      if (cut == std::string::npos || cut <= hang) cut = width;
      out.push_back(line.substr(0, cut));
      const size_t rest = line.find_first_not_of(' ', cut);
      line = std::string(hang, ' ') + (rest == std::string::npos ? "" : line.substr(rest));
      // Only the hang is left, so the text is used up; the test after the loop then drops these
      // blanks but keeps a line that was empty from the start.
      if (line.size() == hang) break;
    }
    if (line.find_first_not_of(' ') != std::string::npos || line.empty()) out.push_back(line);
  }
  return out;
}

}  // namespace

// Each shortening step runs only if the one before left too many lines. The result never has more
// than rows lines.
std::vector<std::string> FittedKeyHelp(Front front, int columns, int rows, bool held) {
  if (columns < 8 || rows < 1) return {};
  const std::span<const KeyHelpSection> sections = KeyHelp(front, held);
  std::vector<std::string> lines = Wrapped(KeyHelpText(sections), columns);
  // The blank line between the sections goes first, the show's keys after it.
  if (static_cast<int>(lines.size()) > rows) std::erase(lines, std::string());
  if (static_cast<int>(lines.size()) > rows && sections.size() > 1) {
    lines = Wrapped(KeyHelpText(sections.subspan(1)) + "The show's keys: quadshow --help", columns);
  }
  if (static_cast<int>(lines.size()) > rows) {
    lines.resize(static_cast<size_t>(rows));
    // The message replaces the last line that fits and is itself cut to the box: 10 columns show
    // "(the rest ".
    lines.back() = std::string("(the rest needs more room)").substr(0, static_cast<size_t>(columns));
  }
  return lines;
}

// Index 1 is the front end's own section, so the show's keys are told once and not again for each
// front end.
std::string KeyHelpFooter() {
  // A build without the terminal front end does not tell its keys.
  const std::array<KeyHelpSection, 3> all = {{kShowSection, KeyHelp(Front::kWindow)[1], KeyHelp(Front::kTerminalImages)[1]}};
  return KeyHelpText(std::span(all).first(kHasTerminal ? 3 : 2));
}

std::string ControlTitle(Command command, Front front) {
  const CommandEntry* entry = FindCommand(command);
  if (entry == nullptr) return "";
  std::string what(front == Front::kPage && !entry->what_on_page.empty() ? entry->what_on_page : entry->what);
  std::string key;
  if (Offers(*entry, front)) {
    key = KeyPressName(entry->key);
  } else {
    // The command has no key here, so look for an offered one that turns into it in some state of
    // the run. For kFrameAhead on the page that is kAhead, which gives "Ctrl+Right while paused".
    // If none is found the description stands alone.
    for (const CommandEntry& e : Commands()) {
      if (!Offers(e, front)) continue;
      if (CommandWhile(e.command, false) == command && e.command != command) key = KeyPressName(e.key) + " while playing";
      if (CommandWhile(e.command, true) == command && e.command != command) key = KeyPressName(e.key) + " while paused";
      if (!key.empty()) break;
    }
  }
  if (key.empty()) return what;
  // "one frame ahead (pauses)" takes the key inside its own parentheses.
  if (what.ends_with(')')) return what.insert(what.size() - 1, "; " + key);
  return what + " (" + key + ")";
}

std::string HelpHint(Front front) {
  // The result is used without a null check, so the table must keep its kHelp entry.
  const CommandEntry& help = *FindCommand(Command::kHelp);
  return (IsTerminal(front) ? std::string(kTerminalPrefixName) + " " + std::string(help.terminal_keys[0])
                                    : KeyPressName(help.key)) +
         ": keys";
}

}  // namespace host
