// The counter and the attract loop.
#include <array>
#include <string>
#include <string_view>

#include "main/program.h"
#include "platform/machine.h"
#include "screen/virtual_screen.h"

namespace show {

using platform::pc;
using screen::Screen;

namespace {

// The counter place: "888" in the unlit colour first, so that the segments a digit leaves
// out show as unlit ones, then the text over it.
constexpr uint16_t kCounterX = 167;
constexpr uint16_t kCounterY = 367;
constexpr uint8_t kUnlitColour = 220;
constexpr uint8_t kCounterColour = 120;
constexpr std::string_view kAllSegments = "888";

constexpr uint16_t kMessageX = 98;
constexpr uint16_t kMessageY = 300;
constexpr uint8_t kMessageColour = 220;

// The animation copies from the upper-right quadrant into x 100 to 219 of the lower-left.
constexpr uint16_t kSourceX = 320;
constexpr uint16_t kAreaX = 100;
constexpr uint16_t kAreaTop = 200;
constexpr uint16_t kAreaWidth = 120;
constexpr uint16_t kScrollRows = 40;  // CopyRect copies one row more than it is given
constexpr int16_t kScrollFirstSourceY = 120;
constexpr int16_t kScrollLastSourceY = 95;
constexpr uint16_t kStripRows = 16;
constexpr uint16_t kStripSourceY = 94;
constexpr uint16_t kBeatSourceY = 120;
constexpr int16_t kBeatY = 324;  // where the sweep ends
constexpr int16_t kBeats = 5;
constexpr uint16_t kLowToneHz = 20;
constexpr uint16_t kHighToneHz = 40;

constexpr int16_t kCounterStart = 11;
constexpr int16_t kCounterStep = 3;
constexpr int16_t kCounterJump = 123;  // "m"
constexpr int16_t kCounterReset = 39;  // "n": shown as 042 after its own step

struct MessageKey {
  uint8_t key;
  std::string_view text;  // code page 437
};
constexpr std::array<MessageKey, 6> kMessageKeys = {{
    {'$', "Scall me: 090807060504."},
    {'B', "Berausch dich am Leben."},
    {'C', "a 1996 Grebenfloh game."},
    {'D', "Denken statt klatschen."},
    {'S', "Nicht Nur f\x81r Erwaxene."},
    {'T', "Zorb ist der Oberproll."},
}};
static_assert([] {
  for (const MessageKey& m : kMessageKeys) {
    if (m.text.size() != 23) return false;
  }
  return true;
}());

int16_t Advanced(int16_t counter, int16_t by) {
  return static_cast<int16_t>(static_cast<uint16_t>(counter) + static_cast<uint16_t>(by));
}

void DrawCounterText(screen::VirtualScreen& s, std::string_view text) {
  s.DrawText(kCounterX, kCounterY, kCounterColour, text);
  if (s.pc.Reporting()) {
    s.pc.Report({.kind = platform::Event::Kind::kCounter, .text = std::string(text)});
  }
}

// "888" in the unlit colour, the counter advanced, and Message (the number, unless a word
// stands in for it) drawn over it. A two-character text gets a "0" in front, a negative one
// too: -5 is shown as 0-5.
void UpdateCounter(bool keep_word) {
  Screen.DrawText(kCounterX, kCounterY, kUnlitColour, kAllSegments);
  Counter = Advanced(Counter, kCounterStep);
  if (!keep_word) Message = std::to_string(Counter);
  if (Message.size() == 2) Message.insert(0, 1, '0');
  DrawCounterText(Screen, Message);
}

void PlayPass() {
  // The source window climbs a row a step, so the picture in the area moves down.
  for (int16_t i = kScrollFirstSourceY; i >= kScrollLastSourceY; --i) {
    pc.Step();
    LoopIndex = static_cast<uint16_t>(i);
    Screen.CopyRect(kSourceX, LoopIndex, kAreaWidth, kScrollRows, kAreaX, kAreaTop);
    Screen.WaitTicks(2);
  }
  // The strip slides down and leaves copies of its top row behind it.
  for (int16_t i = kAreaTop; i <= kBeatY; ++i) {
    pc.Step();
    LoopIndex = static_cast<uint16_t>(i);
    Screen.CopyRect(kSourceX, kStripSourceY, kAreaWidth, kStripRows, kAreaX, LoopIndex);
    Screen.WaitTicks(2);
  }
  for (int16_t i = 1; i <= kBeats; ++i) {
    pc.Step();
    LoopIndex = static_cast<uint16_t>(i);
    Screen.CopyRect(kSourceX, kStripSourceY, kAreaWidth, kStripRows, kAreaX, kBeatY);
    pc.Sound(kLowToneHz);
    Screen.WaitTicks(2);
    pc.NoSound();
    Screen.CopyRect(kSourceX, kBeatSourceY, kAreaWidth, kStripRows, kAreaX, kBeatY);
    pc.Sound(kHighToneHz);
    Screen.WaitTicks(2);
    pc.NoSound();
  }
}

// Acts on Key and returns whether it is one of the table's keys (case matters).
bool HandleKey() {
  bool in_table = true;
  bool word = false;
  switch (Key) {
    case 'g':
      Message = "gel";
      word = true;
      break;
    case 'p':
      Message = "sau";
      word = true;
      break;
    case 'm':
      Counter = Advanced(Counter, kCounterJump);
      break;
    case 'n':
      Counter = kCounterReset;
      break;
    default:
      in_table = false;
      for (const MessageKey& m : kMessageKeys) {
        if (m.key != Key) continue;
        Message = m.text;
        Screen.DrawText(kMessageX, kMessageY, kMessageColour, Message);
        if (pc.Reporting()) pc.Report({.kind = platform::Event::Kind::kMessage, .text = Message});
        in_table = true;
      }
      break;
  }
  UpdateCounter(word);
  return in_table;
}

}  // namespace

void CounterPoint(screen::VirtualScreen& s) {
  s.DrawText(kCounterX, kCounterY, kUnlitColour, kAllSegments);
  DrawCounterText(s, "000");
}

// Keys wait in the keyboard buffer through a whole pass. Every key of a burst is handled
// (an extended key twice: its zero code, then its scan code), and only the last one
// decides whether the loop goes on.
void AttractLoopPoint() {
  Counter = kCounterStart;
  for (;;) {
    PlayPass();
    UpdateCounter(false);
    if (!pc.KeyPressed()) continue;
    do {
      pc.Step();
      Key = pc.ReadKey();
      KeepRunning = HandleKey();
    } while (pc.KeyPressed());
    if (!KeepRunning) return;
  }
}

}  // namespace show
