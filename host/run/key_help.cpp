/*
 * Keeps the key help as constant tables and lays them out as aligned text. Each front end's help
 * is a pair: the shared section for the show, then a section of its own. KeyHelp returns views of
 * these static tables, so its result stays valid for the whole run. KeyHelpText takes whatever
 * sections it is given, which lets the footer join sections of two front ends.
 */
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

constexpr std::array<KeyHelpLine, 7> kTerminalKeys = {{
    {"Ctrl+] h", "this help, on and off"},
    {"Ctrl+] p", "pause and go on"},
    {"Ctrl+] .", "one frame ahead (pauses)"},
    {"Ctrl+] Right", "5 s ahead (also Ctrl+] >)"},
    {"Ctrl+] Left", "5 s back (also Ctrl+] <)"},
    {"Ctrl+] m", "sound off and on"},
    {"Ctrl+] s", "screenshot as the screen looked (4:3, 1600 x 1200)"},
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

// The section only views its lines, so the line tables must have static storage and stand before
// it.
constexpr KeyHelpSection kShowSection = {
    "The show's keys (case matters):", kShowKeys,
    "A key is read only at the end of a pass of the loop, up to about 9 s later."};

// The order within each pair matters: KeyHelpFooter takes index 0 as the show's section and index
// 1 as the front end's own.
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
  // Reached only by a value outside the enumerators; the caller then gets no sections.
  return {};
}

std::string KeyHelpText(std::span<const KeyHelpSection> sections, int indent) {
  // The width is measured over all sections before anything is written, so the second column lines
  // up from one section to the next.
  size_t width = 0;
  for (const KeyHelpSection& s : sections) {
    for (const KeyHelpLine& l : s.lines) width = std::max(width, l.keys.size());
  }
  std::string out;
  for (const KeyHelpSection& s : sections) {
    // A blank line goes between sections, not before the first.
    if (!out.empty()) out.append("\n");
    out.append(s.title).append("\n");
    for (const KeyHelpLine& l : s.lines) {
      // indent must not be negative, since the cast would turn it into a huge count.
      out.append(static_cast<size_t>(indent), ' ').append(l.keys);
      // width is the longest key text, so the subtraction cannot wrap and at least two blanks
      // remain. In the window's help the longest has 13 characters, so "F12" is followed by 12
      // blanks.
      out.append(width + 2 - l.keys.size(), ' ').append(l.what).append("\n");
    }
    if (!s.note.empty()) out.append(s.note).append("\n");
  }
  return out;
}

std::string KeyHelpFooter() {
  // The show's section is taken once, and one call lays out all three so that they share a column
  // width.
  const std::array<KeyHelpSection, 3> all = {{kWindowHelp[0], kWindowHelp[1], kTerminalHelp[1]}};
  return KeyHelpText(all);
}

std::string HelpHint(KeyHelpFront front) {
  return std::string(front == KeyHelpFront::kTerminal ? "Ctrl+] h" : kHelpKeyName) + ": keys";
}

}  // namespace host
