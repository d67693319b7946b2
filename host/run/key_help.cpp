#include "host/run/key_help.h"

#include <algorithm>
#include <array>

namespace host {
namespace {

constexpr std::array<KeyHelpLine, 5> kShowKeys = {{
    {"$ B C D S T", "show one of six messages on the picture"},
    {"g  p", "show \"gel\" or \"sau\" in place of the counter"},
    {"m", "add 123 to the counter"},
    {"n", "set the counter to 42"},
    {"any other key", "end the show: a closing transition, then the text screen"},
}};

constexpr std::array<KeyHelpLine, 9> kWindowKeys = {{
    {"F12", "this help, on and off"},
    {"Ctrl+P", "pause and go on"},
    {"Ctrl+Right", "5 s ahead; one frame ahead while paused"},
    {"Ctrl+Left", "5 s back"},
    {"Ctrl+F5", "screenshot as the screen looked (4:3, 1600 x 1200)"},
    {"Ctrl+Shift+F5", "screenshot of the raw 320 x 200 frame"},
    {"Ctrl+F8", "sound off and on"},
    {"Ctrl+F2", "the overview of the whole virtual screen"},
    {"Alt+Enter", "full screen"},
}};

constexpr std::array<KeyHelpLine, 8> kTerminalKeys = {{
    {"Ctrl+] h", "this help, on and off"},
    {"Ctrl+] p", "pause and go on"},
    {"Ctrl+] .", "one frame ahead (pauses)"},
    {"Ctrl+] Right", "5 s ahead (also Ctrl+] >)"},
    {"Ctrl+] Left", "5 s back (also Ctrl+] <)"},
    {"Ctrl+] m", "sound off and on"},
    {"Ctrl+] s", "screenshot as the screen looked (4:3, 1600 x 1200)"},
    {"Ctrl+Z", "suspend (fg goes on); no key of the show here"},
}};

constexpr std::array<KeyHelpLine, 8> kPageKeys = {{
    {"F12", "this help, on and off"},
    {"Ctrl+P", "pause and go on"},
    {"Ctrl+Right", "5 s ahead; one frame ahead while paused"},
    {"Ctrl+Left", "5 s back"},
    {"Ctrl+F5", "screenshot of the frame (an indexed PNG)"},
    {"Ctrl+F8", "sound off and on"},
    {"Ctrl+F2", "the overview of the whole virtual screen"},
    {"Alt+Enter", "full screen"},
}};

constexpr KeyHelpSection kShowSection = {
    "The show's keys (case matters):", kShowKeys,
    "A key is read only at the end of a pass of the loop, up to about 9 s later."};

constexpr std::array<KeyHelpSection, 2> kWindowHelp = {
    {kShowSection, {"The window's own keys (never seen by the show):", kWindowKeys, {}}}};
constexpr std::array<KeyHelpSection, 2> kTerminalHelp = {
    {kShowSection, {"The terminal's own keys (never seen by the show):", kTerminalKeys, {}}}};
constexpr std::array<KeyHelpSection, 2> kPageHelp = {
    {kShowSection, {"The page's own keys (never seen by the show):", kPageKeys, {}}}};

}  // namespace

std::span<const KeyHelpSection> KeyHelp(KeyHelpFront front) {
  switch (front) {
    case KeyHelpFront::kWindow: return kWindowHelp;
    case KeyHelpFront::kTerminal: return kTerminalHelp;
    case KeyHelpFront::kPage: return kPageHelp;
  }
  return {};
}

std::string KeyHelpText(std::span<const KeyHelpSection> sections, int indent) {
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
    if (hang == std::string::npos || hang + 12 > width) hang = std::min<size_t>(2, width / 4);
    while (line.size() > width) {
      size_t cut = line.rfind(' ', width);
      if (cut == std::string::npos || cut <= hang) cut = width;
      out.push_back(line.substr(0, cut));
      const size_t rest = line.find_first_not_of(' ', cut);
      line = std::string(hang, ' ') + (rest == std::string::npos ? "" : line.substr(rest));
      if (line.size() == hang) break;
    }
    if (line.find_first_not_of(' ') != std::string::npos || line.empty()) out.push_back(line);
  }
  return out;
}

}  // namespace

std::vector<std::string> FittedKeyHelp(KeyHelpFront front, int columns, int rows) {
  if (columns < 8 || rows < 1) return {};
  const std::span<const KeyHelpSection> sections = KeyHelp(front);
  std::vector<std::string> lines = Wrapped(KeyHelpText(sections), columns);
  if (static_cast<int>(lines.size()) > rows) {
    lines = Wrapped(KeyHelpText(sections.subspan(1)) + "The show's keys: quadshow --help", columns);
  }
  if (static_cast<int>(lines.size()) > rows) {
    lines.resize(static_cast<size_t>(rows));
    lines.back() = std::string("(the rest needs more room)").substr(0, static_cast<size_t>(columns));
  }
  return lines;
}

std::string KeyHelpFooter() {
  const std::array<KeyHelpSection, 3> all = {{kWindowHelp[0], kWindowHelp[1], kTerminalHelp[1]}};
  return KeyHelpText(all);
}

std::string HelpHint(KeyHelpFront front) {
  return std::string(front == KeyHelpFront::kTerminal ? "Ctrl+] h" : kHelpKeyName) + ": keys";
}

}  // namespace host
