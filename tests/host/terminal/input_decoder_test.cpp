// The terminal's bytes as keys: every key of the key-script syntax from the sequences that
// xterm, the Linux console, rxvt, tmux and screen send for it.
#include "host/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/realtime/key_map.h"

namespace {

using host::terminal::InputDecoder;
using host::terminal::PixelSize;

// Each string in reads goes to the decoder in a call of its own, so a row with several of them
// tests what is remembered from one call to the next.
struct Case {
  const char* what;
  std::vector<std::string> reads;  // read one after another, 1 ms apart
  std::vector<std::string> keys;   // after the escape wait has passed
};

// A hex escape in C++ takes in all the hex digits after it, so a new row with Esc directly before
// a digit or one of the letters a to f needs its literal split. In "\\n" the backslash ends the
// terminal's string and the n is a key. Modifiers on cursor keys are dropped: "\x1b[1;5A" is plain
// Up.
const Case kCases[] = {
    {"letters and digits", {"aZ7$"}, {"a", "Z", "7", "$"}},
    {"umlauts as UTF-8", {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"}, {"ä", "ö", "ü", "ß"}},
    {"a UTF-8 character split across reads", {"\xc3", "\xbc"}, {"ü"}},
    {"Enter, Tab, Space, Backspace as DEL and as BS", {"\r\t \x7f\x08"},
     {"Enter", "Tab", "Space", "Backspace", "Backspace"}},
    {"Ctrl+letters", {"\x01\x02\x1a"}, {"Ctrl+A", "Ctrl+B", "Ctrl+Z"}},
    {"Ctrl+C is Ctrl+Break", {"\x03"}, {"Ctrl+Break"}},
    {"a lone Esc", {"\x1b"}, {"Esc"}},
    {"two Esc", {"\x1b\x1b"}, {"Esc", "Esc"}},
    {"an Esc sequence split across two reads", {"\x1b", "[A"}, {"Up"}},
    {"split after the bracket", {"\x1b[", "1", "5~"}, {"F5"}},
    {"cursor keys, normal mode", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, {"Up", "Down", "Left", "Right"}},
    {"cursor keys, application mode (tmux, screen)", {"\x1bOA\x1bOB\x1bOD\x1bOC"},
     {"Up", "Down", "Left", "Right"}},
    {"cursor keys with a modifier", {"\x1b[1;5A\x1b[1;2D"}, {"Up", "Left"}},
    {"Home and End of xterm", {"\x1b[H\x1b[F\x1bOH\x1bOF"}, {"Home", "End", "Home", "End"}},
    {"Home and End of the Linux console, tmux and screen", {"\x1b[1~\x1b[4~"}, {"Home", "End"}},
    {"Home and End of rxvt", {"\x1b[7~\x1b[8~"}, {"Home", "End"}},
    {"Ins, Del, PgUp, PgDn", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, {"Ins", "Del", "PgUp", "PgDn"}},
    {"F1 to F4 of xterm, tmux and screen", {"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {"F1", "F2", "F3", "F4"}},
    {"F1 to F4 of rxvt and PuTTY", {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~"}, {"F1", "F2", "F3", "F4"}},
    {"F1 to F5 of the Linux console", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     {"F1", "F2", "F3", "F4", "F5"}},
    {"F5 to F10", {"\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
     {"F5", "F6", "F7", "F8", "F9", "F10"}},
    {"Esc then a letter (Alt)", {"\x1bx"}, {"Esc", "x"}},
    {"reports and mouse sequences are no keys", {"\x1b[?1;2c\x1b[<0;3;4M\x1b[6;16;8tq"}, {"q"}},
    {"strings from the terminal are no keys", {"\x1b_Gi=1;OK\x1b\\\x1bP1$r0m\x1b\\\x1b]11;rgb:0/0/0\x07w"},
     {"w"}},
    {"a string split across reads", {"\x1b_Gi=1;", "OK\x1b", "\\n"}, {"n"}},
    {"a string in many reads, its end split and an Esc inside", {"\x1b]11;", "rgb", "\x1b", "x", "0\x1b", "\\", "q"},
     {"q"}},
    {"a string that never ends is dropped with what follows it", {"\x1bPabc", "q"}, {}},
};

class InputDecoderTest : public testing::TestWithParam<Case> {};

// Feed brings bytes with the time they came, and Poll only lets time pass. Both append to the same
// list, so the order of the keys is checked across the two.
TEST_P(InputDecoderTest, GivesTheKeys) {
  const Case& c = GetParam();
  InputDecoder decoder;
  std::vector<std::string> keys;
  uint64_t t = 1'000'000'000;
  for (const std::string& read : c.reads) {
    decoder.Feed(read, t, &keys);
    t += 1'000'000;
    decoder.Poll(t, &keys);  // well within the escape wait: a sequence is not cut
  }
  // The last bytes came 1 ms before t, so the wait is surely over: an Esc still held back becomes
  // a key, and a string without an end is given up.
  decoder.Poll(t + InputDecoder::kEscapeWaitNs, &keys);
  EXPECT_EQ(keys, c.keys) << c.what;
  // Nothing may be left half read, even after the string that never ends, which gives no keys at
  // all.
  EXPECT_FALSE(decoder.Pending()) << c.what;
  // Each key is one the key mapping knows.
  for (const std::string& key : keys) EXPECT_EQ(host::terminal::MapTerminalKey(key).size(), 1u) << key;
}

// Each row runs as a test of its own, named by its index in the table; the failure messages add
// the row's description.
INSTANTIATE_TEST_SUITE_P(Sequences, InputDecoderTest, testing::ValuesIn(kCases));

TEST(InputDecoder, LoneEscWaitsOnlyTheShortWait) {
  InputDecoder decoder;
  std::vector<std::string> keys;
  decoder.Feed("\x1b", 0, &keys);
  // One nanosecond short of the wait gives nothing and the exact wait gives the key, so the limit
  // itself counts as passed.
  decoder.Poll(InputDecoder::kEscapeWaitNs - 1, &keys);
  EXPECT_TRUE(keys.empty()) << "an Esc sequence may still follow";
  decoder.Poll(InputDecoder::kEscapeWaitNs, &keys);
  EXPECT_EQ(keys, std::vector<std::string>{"Esc"});
}

TEST(InputDecoder, KeepsThePixelSizeAnswers) {
  InputDecoder decoder;
  std::vector<std::string> keys;
  EXPECT_FALSE(decoder.cell_size().has_value());
  // The answers give the height before the width, while PixelSize takes the width first: "6;18;9"
  // is a cell 9 wide and 18 high. A leading 6 marks the cell and a leading 4 the window.
  decoder.Feed("\x1b[6;18;9t\x1b[4;720;1080t", 0, &keys);
  EXPECT_EQ(decoder.cell_size(), (PixelSize{9, 18}));
  EXPECT_EQ(decoder.window_size(), (PixelSize{1080, 720}));
  // The answers arrive among the keystrokes and must not be taken for typing.
  EXPECT_TRUE(keys.empty());
}

TEST(MapTerminalKey, GivesCodePage437AndScanCodes) {
  using host::KeyAction;
  // Keys without a character have code 0 and are told apart by their scan code, as Up is by 0x48.
  // A scan of 0 in a row means that it is not compared, as for the umlauts.
  const struct {
    const char* key;
    KeyAction::Kind kind;
    uint8_t code, scan;
  } cases[] = {
      {"ä", KeyAction::Kind::kStroke, 0x84, 0},     {"ö", KeyAction::Kind::kStroke, 0x94, 0},
      {"ü", KeyAction::Kind::kStroke, 0x81, 0},     {"ß", KeyAction::Kind::kStroke, 0xE1, 0},
      {"B", KeyAction::Kind::kStroke, 'B', 0x30},   {"Space", KeyAction::Kind::kStroke, ' ', 0x39},
      {"Esc", KeyAction::Kind::kStroke, 0x1B, 0x01}, {"Enter", KeyAction::Kind::kStroke, 0x0D, 0x1C},
      {"Up", KeyAction::Kind::kStroke, 0, 0x48},    {"Del", KeyAction::Kind::kStroke, 0, 0x53},
      {"F1", KeyAction::Kind::kStroke, 0, 0x3B},    {"F10", KeyAction::Kind::kStroke, 0, 0x44},
      {"Ctrl+A", KeyAction::Kind::kStroke, 0x01, 0x1E}, {"Ctrl+Break", KeyAction::Kind::kBreak, 0, 0},
      // The window's pause hotkey is a key of the show here, as in DOS.
      {"Ctrl+P", KeyAction::Kind::kStroke, 0x10, 0x19},
  };
  for (const auto& c : cases) {
    const std::vector<KeyAction> actions = host::terminal::MapTerminalKey(c.key);
    // The test must stop here if the list is empty, since the first action is read next.
    ASSERT_EQ(actions.size(), 1u) << c.key;
    EXPECT_EQ(actions[0].kind, c.kind) << c.key;
    // A break carries no keystroke to compare, so its kind is all that counts.
    if (c.kind != KeyAction::Kind::kStroke) continue;
    EXPECT_EQ(actions[0].stroke.code, c.code) << c.key;
    if (c.scan != 0) {
      EXPECT_EQ(actions[0].stroke.scan, c.scan) << c.key;
    }
  }
  // A character that the code page lacks gives an empty list, not a substitute key.
  EXPECT_TRUE(host::terminal::MapTerminalKey("\u20ac").empty()) << "no euro sign in code page 437";
}

}  // namespace
