// The keys' help fitted to a terminal or the window's layer: wrapped within its columns,
// shortened to its rows, never cut off in the middle of what it says.
#include "host/run/key_help.h"

#include "host/run/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(FittedKeyHelp, FitsEveryBoxAndKeepsTheFrontEndsKeysWhereTheyFit) {
  const struct {
    host::Front front;
    int columns, rows;
    bool show_keys;  // the show's keys fit beside the front end's
    bool own_keys;   // every key of the front end's own is named
  } cases[] = {
      {host::Front::kTerminal, 118, 38, true, true},  // 120 x 40, the status line and a blank above
      {host::Front::kTerminal, 78, 23, true, true},
      {host::Front::kTerminal, 78, 22, true, true},   // without the blank between the sections
      {host::Front::kTerminal, 58, 18, false, true},  // 60 x 20
      {host::Front::kTerminal, 38, 32, false, true},  // 40 columns: the descriptions wrap
      {host::Front::kTerminal, 38, 22, false, false},
      {host::Front::kTerminal, 30, 8, false, false},
      {host::Front::kTerminal, 8, 1, false, false},
      // The window's layer, 80 x 25 cells: below no line, below the paused line, between
      // three lines above and the bar's line.
      {host::Front::kWindow, 78, 24, true, true},
      {host::Front::kWindow, 78, 23, true, true},
      {host::Front::kWindow, 78, 18, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    const std::vector<std::string> lines = host::FittedKeyHelp(c.front, c.columns, c.rows);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(static_cast<int>(lines.size()), c.rows);
    for (const std::string& l : lines) EXPECT_LE(static_cast<int>(l.size()), c.columns) << l;
    const std::string text = Joined(lines);
    EXPECT_EQ(text.find("any other key") != std::string::npos, c.show_keys) << text;
    std::vector<std::string> keys;
    for (const host::CommandEntry& e : host::Commands()) {
      if (!host::Offers(e, c.front)) continue;
      keys.push_back(c.front == host::Front::kTerminal ? "Ctrl+] " + std::string(e.terminal_keys[0])
                                                       : host::KeyPressName(e.key));
    }
    if (c.front == host::Front::kTerminal) keys.emplace_back("Ctrl+Z");
    for (const std::string& key : keys) {
      if (c.own_keys) EXPECT_NE(text.find("  " + key + " "), std::string::npos) << key << "\n" << text;
    }
    if (!c.own_keys) EXPECT_EQ(lines.back(), std::string("(the rest needs more room)").substr(0, c.columns));
    // A wrapped line goes on under the description, never under the keys' column.
    if (c.columns == 58) EXPECT_NE(text.find("\n        "), std::string::npos) << text;
  }
  // The held screen's help has no show's keys to give up: it fits, or says the rest needs room.
  for (const int rows : {8, 3}) {
    const std::vector<std::string> held = host::FittedKeyHelp(host::Front::kTerminal, 58, rows, true);
    ASSERT_FALSE(held.empty());
    EXPECT_LE(static_cast<int>(held.size()), rows);
    const std::string text = Joined(held);
    EXPECT_EQ(text.find("quadshow --help"), std::string::npos) << text;
    EXPECT_EQ(text.find("Any other key closes it.") != std::string::npos, rows == 8) << text;
  }
  EXPECT_TRUE(host::FittedKeyHelp(host::Front::kTerminal, 4, 10).empty());
  EXPECT_TRUE(host::FittedKeyHelp(host::Front::kTerminal, 40, 0).empty());
}

}  // namespace
