// The keys' help fitted to a terminal: wrapped within its columns, shortened to its rows,
// never cut off in the middle of what it says.
#include "host/run/key_help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(FittedKeyHelp, FitsEveryBoxAndKeepsTheTerminalsKeysWhereTheyFit) {
  const struct {
    int columns, rows;
    bool show_keys;      // the show's keys fit beside the terminal's
    bool terminal_keys;  // every key of the terminal's own is named
  } cases[] = {
      {118, 38, true, true},  // 120 x 40, the status line and a blank above
      {78, 23, true, true},
      {58, 18, false, true},  // 60 x 20
      {38, 32, false, true},  // 40 columns: the descriptions wrap
      {38, 22, false, false},
      {30, 8, false, false},
      {8, 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    const std::vector<std::string> lines = host::FittedKeyHelp(host::Front::kTerminal, c.columns, c.rows);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(static_cast<int>(lines.size()), c.rows);
    for (const std::string& l : lines) EXPECT_LE(static_cast<int>(l.size()), c.columns) << l;
    const std::string text = Joined(lines);
    EXPECT_EQ(text.find("any other key") != std::string::npos, c.show_keys) << text;
    for (const char* key : {"Ctrl+] h", "Ctrl+] p", "Ctrl+] .", "Ctrl+] Right", "Ctrl+] Left", "Ctrl+] m", "Ctrl+] s",
                            "Ctrl+Z"}) {
      if (c.terminal_keys) EXPECT_NE(text.find(key), std::string::npos) << key << "\n" << text;
    }
    if (!c.terminal_keys) EXPECT_EQ(lines.back(), std::string("(the rest needs more room)").substr(0, c.columns));
    // A wrapped line goes on under the description, never under the keys' column.
    if (c.columns == 58) EXPECT_NE(text.find("\n        "), std::string::npos) << text;
  }
  EXPECT_TRUE(host::FittedKeyHelp(host::Front::kTerminal, 4, 10).empty());
  EXPECT_TRUE(host::FittedKeyHelp(host::Front::kTerminal, 40, 0).empty());
}

}  // namespace
