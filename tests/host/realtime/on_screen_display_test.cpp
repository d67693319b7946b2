// The on-screen display's layer read back as text, cell by cell in its font: the help is
// there whole or shortened as FittedKeyHelp says, never cut off at the layer's bottom, and
// no line covers another.
#include "host/realtime/on_screen_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/key_help.h"
#include "platform/vga/font.h"

namespace {

using host::OnScreenDisplay;
constexpr int kGW = platform::vga::kGlyphWidth, kGH = platform::vga::kGlyphHeight;

// The character drawn in a cell (its lit pixels those of one glyph), '?' for none.
char CellText(const std::vector<uint32_t>& px, int column, int row) {
  uint8_t dots[kGH];
  for (int line = 0; line < kGH; ++line) {
    dots[line] = 0;
    for (int bit = 0; bit < kGW; ++bit) {
      if (px[(row * kGH + line) * OnScreenDisplay::kWidth + column * kGW + bit] == 0xFFFFFFFF) dots[line] |= 0x80 >> bit;
    }
  }
  for (int code = 0x20; code < 0x7F; ++code) {
    bool same = true;
    for (int line = 0; line < kGH && same; ++line) same = platform::vga::kFont8x16[code * kGH + line] == dots[line];
    if (same) return static_cast<char>(code);
  }
  return '?';
}

// Each row of the layer as text, blanks at its end taken away.
std::vector<std::string> Rows(const std::vector<uint32_t>& px) {
  std::vector<std::string> rows;
  for (int r = 0; r < OnScreenDisplay::kRows; ++r) {
    std::string row;
    for (int c = 0; c < OnScreenDisplay::kColumns; ++c) row += CellText(px, c, r);
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

bool Has(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& r : rows) {
    if (r.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(OnScreenDisplay, TheHelpStandsWholeBetweenTheLinesAboveAndBelowIt) {
  const struct Case {
    const char* what;
    std::vector<std::string> status;  // held, said, waiting ("" for none)
    std::string bar, note;
    bool show_keys;  // the show's keys still fit beside the window's
  } cases[] = {
      {"alone", {"", "", ""}, "", "", true},
      {"paused", {"paused at 12.345 s, frame 865 (attract loop, pass 1)", "", ""}, "", "", true},
      {"paused, a key waiting and a seek said",
       {"paused at 12.345 s, frame 865 (attract loop, pass 1)", "Back to 7.3 s (pictures)", "B waiting - read at the end of the pass"},
       "", "", false},
      {"the pointer on the bar", {"", "", ""}, "pointer 3.0 s (pictures), now 12.0 s (attract loop, pass 1)", "", false},
      {"the text screen held", {"", "", ""}, "", host::kHeldNote, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnScreenDisplay display;
    display.Hold(c.status[0]);
    if (!c.status[1].empty()) display.Say(c.status[1], 1000);
    display.SetWaiting(c.status[2]);
    display.SetBar(c.bar);
    display.SetNote(c.note);
    display.SetHelp(host::Front::kWindow);
    std::vector<uint32_t> px;
    display.Render(1000, &px);
    const std::vector<std::string> rows = Rows(px);
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    // Every line stands where it is said, whole.
    int row = 1;
    for (const std::string& s : c.status) {
      if (s.empty()) continue;
      EXPECT_EQ(rows[row++], " " + s) << all;
    }
    if (!c.bar.empty()) EXPECT_EQ(rows[OnScreenDisplay::kRows - 3], " " + c.bar) << all;
    if (!c.note.empty()) EXPECT_EQ(rows[OnScreenDisplay::kRows - 2], " " + c.note) << all;
    // The help's every key, to the last of the table, in the rows left.
    for (const host::CommandEntry& e : host::Commands()) {
      if (host::Offers(e, host::Front::kWindow)) EXPECT_TRUE(Has(rows, host::KeyPressName(e.key) + " ")) << e.name << "\n" << all;
    }
    EXPECT_EQ(Has(rows, "any other key"), c.show_keys) << all;
    EXPECT_EQ(Has(rows, "The show's keys: quadshow --help"), !c.show_keys) << all;
  }
  OnScreenDisplay display;
  display.SetHelp(host::Front::kWindow);
  EXPECT_TRUE(display.HelpShown());
  display.SetHelp(std::nullopt);
  EXPECT_FALSE(display.HelpShown());
  std::vector<uint32_t> px;
  display.Render(0, &px);
  EXPECT_EQ(Rows(px), std::vector<std::string>(OnScreenDisplay::kRows)) << "nothing shows";
}

}  // namespace
