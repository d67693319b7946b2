// The host keyboard as the show's BIOS keyboard.
#include <gtest/gtest.h>

#include "host/realtime/key_map.h"

namespace {

using host::Command;
using host::Key;
using host::KeyAction;
using host::KeyPress;
using Kind = host::KeyAction::Kind;

// Builds the whole expected action, the unused command included, because the tests compare actions
// as a unit. The code comes first and the scan code second: Esc is 0x1B, 0x01.
KeyAction Stroke(uint8_t code, uint8_t scan) { return {Kind::kStroke, {code, scan}, Command::kNone}; }
KeyAction Do(Command c) { return {Kind::kCommand, {}, c}; }
const KeyAction kBreak{Kind::kBreak, {}, Command::kNone};
// A default KeyAction is what a press the show and the window both ignore must map to.
const KeyAction kNothing{};

TEST(KeyMap, KeyPresses) {
  struct Case {
    const char* what;
    // The fields run key, letter, Ctrl, Alt, Shift, and those left out are zero or false:
    // {Key::kTab, 0, false, false, true} is Shift+Tab.
    KeyPress press;
    KeyAction action;
  };
  // Keys without a character, such as the arrows and F1, have code 0 and are told apart by the
  // scan code alone. With Ctrl a letter's code is its place in the alphabet: B gives 0x02 and Z,
  // the 26th, gives 0x1A. A Ctrl press that is a window command, such as Ctrl+P, must give that
  // command and no stroke.
  const Case cases[] = {
      {"Esc", {Key::kEsc}, Stroke(0x1B, 0x01)},
      {"Enter", {Key::kEnter}, Stroke(0x0D, 0x1C)},
      {"Backspace", {Key::kBackspace}, Stroke(0x08, 0x0E)},
      {"Tab", {Key::kTab}, Stroke(0x09, 0x0F)},
      {"Shift+Tab", {Key::kTab, 0, false, false, true}, Stroke(0, 0x0F)},
      {"Up", {Key::kUp}, Stroke(0, 0x48)},
      {"Down", {Key::kDown}, Stroke(0, 0x50)},
      {"Left", {Key::kLeft}, Stroke(0, 0x4B)},
      {"Right", {Key::kRight}, Stroke(0, 0x4D)},
      {"Home", {Key::kHome}, Stroke(0, 0x47)},
      {"End", {Key::kEnd}, Stroke(0, 0x4F)},
      {"PgUp", {Key::kPgUp}, Stroke(0, 0x49)},
      {"PgDn", {Key::kPgDn}, Stroke(0, 0x51)},
      {"Ins", {Key::kIns}, Stroke(0, 0x52)},
      {"Del", {Key::kDel}, Stroke(0, 0x53)},
      {"F1", {Key::kF1}, Stroke(0, 0x3B)},
      {"F10", {Key::kF10}, Stroke(0, 0x44)},
      {"F11 is not a key of the BIOS the show knows", {Key::kF11}, kNothing},
      {"Ctrl+B", {Key::kLetter, 'B', true}, Stroke(0x02, 0x30)},
      {"Ctrl+Z", {Key::kLetter, 'Z', true}, Stroke(0x1A, 0x2C)},
      {"a plain letter comes as text", {Key::kLetter, 'B'}, kNothing},
      {"Ctrl+Pause", {Key::kPause, 0, true}, kBreak},
      {"Ctrl+ScrollLock", {Key::kScrollLock, 0, true}, kBreak},
      {"Pause alone", {Key::kPause}, kNothing},
      {"Alt+Enter", {Key::kEnter, 0, false, true}, Do(Command::kFullscreen)},
      {"Ctrl+F2", {Key::kF2, 0, true}, Do(Command::kOverview)},
      {"Ctrl+F5", {Key::kF5, 0, true}, Do(Command::kScreenshot)},
      {"Ctrl+Shift+F5", {Key::kF5, 0, true, false, true}, Do(Command::kRawScreenshot)},
      {"F12, which the show's BIOS read never gives, is help", {Key::kF12}, Do(Command::kHelp)},
      {"Ctrl+F12", {Key::kF12, 0, true}, kNothing},
      {"Ctrl+F8", {Key::kF8, 0, true}, Do(Command::kMute)},
      {"F2 without Ctrl is the show's", {Key::kF2}, Stroke(0, 0x3C)},
      {"Ctrl+P", {Key::kLetter, 'P', true}, Do(Command::kPause)},
      {"Ctrl+Left", {Key::kLeft, 0, true}, Do(Command::kBack)},
      {"Ctrl+Right", {Key::kRight, 0, true}, Do(Command::kAhead)},
      {"Alt+F5", {Key::kF5, 0, false, true}, kNothing},
      {"Ctrl+Shift+P is Ctrl+P", {Key::kLetter, 'P', true, false, true}, Do(Command::kPause)},
      {"Shift+F12", {Key::kF12, 0, false, false, true}, kNothing},
      {"Ctrl+PgDn", {Key::kPgDn, 0, true}, Do(Command::kNextStage)},
      {"Ctrl+]", {Key::kRightBracket, 0, true}, Do(Command::kFaster)},
      {"Ctrl+Backspace", {Key::kBackspace, 0, true}, Do(Command::kNormalSpeed)},
      {"[ without Ctrl is neither the host's nor a press the show takes", {Key::kLeftBracket}, kNothing},
  };
  for (const Case& c : cases) EXPECT_EQ(host::MapKeyPress(c.press), c.action) << c.what;
}

TEST(KeyMap, TextBecomesCodePage437AndDropsWhatItLacks) {
  using K = platform::Keystroke;
  // Typed text carries the scan code of the key too, as a BIOS read would give it: 0x30 is the B
  // key, the same as for Ctrl+B above.
  EXPECT_EQ(host::MapText("B"), (std::vector<K>{{0x42, 0x30}}));
  // Characters beyond ASCII get their code page 437 byte with scan code 0.
  EXPECT_EQ(host::MapText("äöüÄÖÜßé"),
            (std::vector<K>{{0x84, 0}, {0x94, 0}, {0x81, 0}, {0x8E, 0}, {0x99, 0}, {0x9A, 0},
                            {0xE1, 0}, {0x82, 0}}));
  // The euro sign and a CJK character are not in the code page; control characters and a
  // broken sequence are dropped, the characters around them kept.
  EXPECT_EQ(host::MapText("a€\t\x7f" "\xC3x中$"),
            (std::vector<K>{{0x61, 0x1E}, {0x78, 0x2D}, {0x24, 0x05}}));
}

TEST(KeyRepeat, RepeatsTheHeldKeyAsTheTypematicDoes) {
  host::KeyRepeat repeat;
  std::vector<KeyAction> out;
  const uint64_t t0 = 1'000'000'000;
  // A plain letter maps to no action when pressed; its character follows as text. Typed therefore
  // has to come after Press, so that the stroke is tied to the held key 7 and can be repeated.
  repeat.Press(7, kNothing, t0);
  repeat.Typed({{0x42, 0x30}});
  // Due appends to out what is to be repeated by the given time. One nanosecond before the delay
  // ends it must add nothing.
  repeat.Due(t0 + host::KeyRepeat::kDelayNs - 1, &out);
  EXPECT_TRUE(out.empty()) << "nothing before half a second";
  repeat.Due(t0 + host::KeyRepeat::kDelayNs, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], Stroke(0x42, 0x30));
  out.clear();
  // Asked at every frame for one more second: 10.9 repeats a second.
  for (uint64_t t = 0; t <= 1'000'000'000; t += 14'000'000) {
    repeat.Due(t0 + host::KeyRepeat::kDelayNs + t, &out);
  }
  // At 10.9 a second the repeats are about 92 ms apart. The loop last asks at 994 ms, after the
  // tenth at about 917 ms and before the eleventh at about 1009 ms. The repeat at the end of the
  // delay was taken out before the loop.
  EXPECT_EQ(out.size(), 10u);
  // The host's own repeat of the same key changes nothing; another key takes over.
  out.clear();
  repeat.Press(7, kNothing, t0 + 2'000'000'000);
  repeat.Press(9, Stroke(0, 0x48), t0 + 2'000'000'000);
  // Key 7 no longer repeats once key 9 is pressed, so letting go of it must not stop key 9.
  repeat.Release(7);
  // Half a second after key 9 went down its own delay has just ended, which gives one stroke.
  // Repeats of key 7 that nobody asked for since the loop must not turn up here.
  repeat.Due(t0 + 2'500'000'000, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], Stroke(0, 0x48));
  out.clear();
  repeat.Release(9);
  repeat.Due(t0 + 9'000'000'000, &out);
  EXPECT_TRUE(out.empty()) << "released";
  // A stall of the host gives one repeat, not a burst that fills the buffer.
  repeat.Press(3, Stroke(0x1B, 0x01), t0);
  // Nearly a minute of repeats, some 650 of them, has fallen due by this one call.
  repeat.Due(t0 + 60'000'000'000, &out);
  EXPECT_EQ(out.size(), 1u);
}

// A held key of a seek or a frame step repeats it, as a media player's does; a held key of
// any other command (pause, mute, a screenshot, a stage, the speed) acts once.
TEST(KeyRepeat, RepeatsTheSeeksAndStepsOfAHeldKeyAndNoOtherCommand) {
  const struct {
    Command command;
    bool repeats;
  } kCases[] = {
      {Command::kAhead, true},      {Command::kBack, true},        {Command::kFrameAhead, true},
      {Command::kFrameBack, true},  {Command::kSeekAhead, true},   {Command::kSeekBack, true},
      {Command::kPause, false},     {Command::kMute, false},       {Command::kScreenshot, false},
      {Command::kNextStage, false}, {Command::kFaster, false},     {Command::kHelp, false},
  };
  for (const auto& c : kCases) {
    host::KeyRepeat repeat;
    std::vector<KeyAction> out;
    const KeyAction press{Kind::kCommand, {}, c.command};
    repeat.Press(5, press, 0);
    // One call covers three due times: the end of the delay, one period later and two periods
    // later. A gap this short is made up in full, unlike the stall of a minute in the test above.
    repeat.Due(host::KeyRepeat::kDelayNs + 2 * host::KeyRepeat::kPeriodNs, &out);
    EXPECT_EQ(out.size(), c.repeats ? 3u : 0u) << host::FindCommand(c.command)->name;
    // A repeat is the very action of the press, so whoever takes it needs no separate case for
    // repeats.
    for (const KeyAction& a : out) EXPECT_EQ(a, press);
    // Released, it stops.
    out.clear();
    repeat.Release(5);
    // This is far past the next due time, so a repeat still pending after the release would show.
    repeat.Due(10 * host::KeyRepeat::kDelayNs, &out);
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
