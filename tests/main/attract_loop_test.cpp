/*
 * Runs the show's attract loop on a simulated PC and checks the counter, message, tone and key
 * events it leaves behind, along with the pixels on the screen. The fixture resets the machine,
 * notes the start time and tick, and sets a time limit. A test then schedules keys by pass, calls
 * RunLoop and reads what the host recorded. The screen and the machine are shared globals, so
 * picture checks save the loop's pixels before they draw a reference over the same place.
 */
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/test_machine.h"

namespace {

using platform::Event;
using platform::Keystroke;
using platform::pc;
using screen::Screen;
using testing_support::PixelAt;
using testing_support::RecordingHost;

// Not a status the tests expect from a ProgramEnd: Ctrl-Break gives 255 and the time limit 254, so
// a plain return can be told from both.
constexpr int kReturned = -1;
constexpr int kTimedOut = 254;
constexpr uint64_t kSecondNs = 1'000'000'000;
// 26 scroll waits, 125 sweep waits and 10 tones of one wait each: 26 + 125 + 10 = 161.
constexpr uint64_t kTicksPerPass = 161;

// The length of a span of ticks, as a difference of two tick starts, so that it can be added to
// start_ns_.
uint64_t TicksNs(uint64_t ticks) {
  return platform::TimerTicks::TickStartNs(ticks) - platform::TimerTicks::TickStartNs(0);
}

// A key source for the loop: keys at times (RecordingHost), a feed that puts the next key
// into the buffer each time the show reads one (so that a burst can be longer than the
// buffer), a hook called at every frame, and a time limit for a loop that would not end.
class LoopHost : public RecordingHost {
 public:
  void OnFrame(uint64_t t_ns, const platform::FrameSource* frame) override {
    RecordingHost::OnFrame(t_ns, frame);
    if (on_frame) on_frame(t_ns);
    // Checked after the hook, so the last frame is still recorded and sampled. RunLoop then
    // reports kTimedOut, which fails the test where it would otherwise hang.
    if (t_ns > deadline_ns) pc.End(kTimedOut);
  }
  void OnEvent(const Event& e) override {
    RecordingHost::OnEvent(e);
    // The feed moves only when a key is read, so a test must press its first key by other means.
    // An extended key counts as two reads (0, then the scan code) and would pull in two keys; the
    // feed is used with plain keys only.
    if (e.kind == Event::Kind::kKey && !feed.empty()) {
      pc.keyboard().Push(feed.front());
      feed.pop_front();
    }
    if (e.kind == Event::Kind::kCounter || e.kind == Event::Kind::kTone) {
      event_ticks.push_back(pc.ticks().TicksAt(e.t_ns));
      // Taken while the event is being reported, since the speaker's state is not part of the
      // event. Both vectors grow together, so one index serves both.
      speaker_on.push_back(pc.speaker().on);
    }
  }

  std::deque<Keystroke> feed;
  std::function<void(uint64_t)> on_frame;
  // No limit until SetUp sets one.
  uint64_t deadline_ns = UINT64_MAX;
  // For each counter and tone event, in order: the tick count and whether the speaker sounds.
  std::vector<uint32_t> event_ticks;
  std::vector<bool> speaker_on;
};

std::vector<std::string> Texts(const RecordingHost& host, Event::Kind kind) {
  std::vector<std::string> out;
  for (const Event& e : host.Events(kind)) out.push_back(e.text);
  return out;
}

// The pixels of a rectangle, row by row.
std::vector<uint8_t> Region(int x, int y, int width, int height) {
  std::vector<uint8_t> out;
  for (int r = y; r < y + height; ++r) {
    for (int c = x; c < x + width; ++c) out.push_back(PixelAt(c, r));
  }
  return out;
}

class AttractLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetMachine(&host);
    // Read after the reset, because the times and ticks the tests expect are counted from here.
    start_ns_ = pc.Now();
    start_tick_ = pc.ticks().TicksAt(start_ns_);
    host.deadline_ns = start_ns_ + 60 * kSecondNs;
  }
  // The machine is global and outlives the fixture, so it must not keep a pointer to the host that
  // is about to be destroyed.
  void TearDown() override { pc.Attach(nullptr); }

  // One second into the given pass (1 is the first); pass 0 puts the keys into the buffer
  // before the loop starts, as a key left waiting by the start-up pauses.
  void Press(int pass, const std::vector<Keystroke>& burst) {
    for (const Keystroke& k : burst) {
      if (pass == 0) {
        pc.keyboard().Push(k);
      } else {
        // One second falls inside the pass, before the keys are read at its end. For pass 3 that
        // is 2 * 161 ticks plus a second after the start. All keys of a burst get the same time
        // and rely on their order of insertion.
        host.KeyAt(start_ns_ + TicksNs(kTicksPerPass * (pass - 1)) + kSecondNs, k.code, k.scan);
      }
    }
  }

  // Folds both ways out of the loop into one number: kReturned for a normal return, otherwise the
  // status carried by ProgramEnd.
  int RunLoop() {
    try {
      show::AttractLoopPoint();
      return kReturned;
    } catch (const platform::ProgramEnd& end) {
      return end.status;
    }
  }

  LoopHost host;
  uint64_t start_ns_ = 0;
  uint32_t start_tick_ = 0;
};

Keystroke K(char c) { return {static_cast<uint8_t>(c), 0}; }
// Read as two values, a zero and then the scan code, and the loop acts on each of them.
Keystroke Extended(uint8_t scan) { return {0, scan}; }

struct Burst {
  int pass;
  std::vector<Keystroke> keys;
};

struct KeyCase {
  const char* name;
  std::vector<Burst> bursts;
  // One text for each pass and one for each value read, in order.
  std::vector<std::string> counters;  // every text drawn at the counter place
  std::vector<std::string> messages;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class AttractLoopKeys : public AttractLoopTest, public ::testing::WithParamInterface<KeyCase> {};

// The loop empties the keyboard at the end of a pass, and the last value read decides: a key with
// an action of its own lets the show go on, another ends it. So "x" then "B" goes on, while "B"
// then "x" ends.
TEST_P(AttractLoopKeys, HandlesEveryKeyAndLetsTheLastOneDecide) {
  const KeyCase& c = GetParam();
  std::vector<int> reads;
  for (const Burst& b : c.bursts) {
    Press(b.pass, b.keys);
    for (const Keystroke& k : b.keys) {
      reads.push_back(k.code);
      // An extended key leaves two key events, so the expected list needs both.
      if (k.code == 0) reads.push_back(k.scan);
    }
  }
  ASSERT_EQ(RunLoop(), kReturned);
  EXPECT_EQ(Texts(host, Event::Kind::kCounter), c.counters);
  EXPECT_EQ(Texts(host, Event::Kind::kMessage), c.messages);
  std::vector<int> read;
  for (const Event& e : host.Events(Event::Kind::kKey)) read.push_back(e.a);
  EXPECT_EQ(read, reads);
  // stoi reads decimal despite the leading zeros, "014" being 14. It needs digits, so a case must
  // not end on a word such as "gel".
  EXPECT_EQ(show::Counter, std::stoi(c.counters.back()));

  // The counter place holds the last text over "888", nothing left of an earlier text.
  const auto shown = Region(164, 364, 40, 12);
  Screen.ClearRect(164, 364, 40, 12);
  Screen.DrawText(167, 367, 220, "888");
  Screen.DrawText(167, 367, 120, c.counters.back());
  EXPECT_EQ(shown, Region(164, 364, 40, 12));
}

// The first pass shows 14; each further pass and each value read adds 3. "n" adds 25 more and "m"
// 123 more. TwoTableKeys: 14, "n" gives 42, "g" makes 45 but shows "gel", the second pass gives 48
// and "x" 51. An extended key adds 3 twice: 14, 17, 20. Its scan code is looked up like a
// character, so 0x42 acts as "B".
INSTANTIATE_TEST_SUITE_P(
    Table, AttractLoopKeys,
    ::testing::Values(
        KeyCase{"PassesAddThree", {{3, {K('x')}}}, {"014", "017", "020", "023"}, {}},
        KeyCase{"KeyLeftWaitingEndsTheFirstPass", {{0, {K('x')}}}, {"014", "017"}, {}},
        KeyCase{"n", {{1, {K('n')}}, {2, {K('x')}}}, {"014", "042", "045", "048"}, {}},
        KeyCase{"m", {{1, {K('m')}}, {2, {K('x')}}}, {"014", "140", "143", "146"}, {}},
        KeyCase{"g", {{1, {K('g')}}, {2, {K('x')}}}, {"014", "gel", "020", "023"}, {}},
        KeyCase{"p", {{1, {K('p')}}, {2, {K('x')}}}, {"014", "sau", "020", "023"}, {}},
        KeyCase{"MessageKey",
                {{1, {K('B')}}, {2, {K('x')}}},
                {"014", "017", "020", "023"},
                {"Berausch dich am Leben."}},
        KeyCase{"SmallB", {{1, {K('b')}}}, {"014", "017"}, {}},
        KeyCase{"Digit", {{1, {K('5')}}}, {"014", "017"}, {}},
        KeyCase{"Escape", {{1, {K('\x1B')}}}, {"014", "017"}, {}},
        KeyCase{"Enter", {{1, {K('\r')}}}, {"014", "017"}, {}},
        KeyCase{"OutsideThenTableKeyGoesOn",
                {{1, {K('x'), K('B')}}, {2, {K('x')}}},
                {"014", "017", "020", "023", "026"},
                {"Berausch dich am Leben."}},
        KeyCase{"TableThenOutsideKeyEnds",
                {{1, {K('B'), K('x')}}},
                {"014", "017", "020"},
                {"Berausch dich am Leben."}},
        KeyCase{"TwoTableKeys", {{1, {K('n'), K('g')}}, {2, {K('x')}}}, {"014", "042", "gel", "048", "051"}, {}},
        KeyCase{"ExtendedKeyOutsideEndsAfterSix", {{1, {Extended(0x48)}}}, {"014", "017", "020"}, {}},
        KeyCase{"ExtendedKeyActsLikeB",
                {{1, {Extended(0x42)}}, {2, {K('x')}}},
                {"014", "017", "020", "023", "026"},
                {"Berausch dich am Leben."}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MessageCase {
  char key;
  const char* text;  // code page 437
};
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.key; }

class AttractLoopMessages : public AttractLoopTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(AttractLoopMessages, DrawTheirTextAtTheMessagePlaceAndAdvanceTheCounter) {
  // Both keys are read after the same pass, so the counter goes 14, 17, 20 and the message is
  // still on the screen when the loop returns.
  Press(1, {K(GetParam().key), K('x')});
  ASSERT_EQ(RunLoop(), kReturned);
  EXPECT_EQ(Texts(host, Event::Kind::kMessage), std::vector<std::string>{GetParam().text});
  EXPECT_EQ(Texts(host, Event::Kind::kCounter), (std::vector<std::string>{"014", "017", "020"}));

  const auto shown = Region(96, 298, 128, 12);
  Screen.ClearRect(96, 298, 128, 12);
  Screen.DrawText(98, 300, 220, GetParam().text);
  const auto expected = Region(96, 298, 128, 12);
  EXPECT_EQ(shown, expected);
  // Keeps the comparison from passing on two empty rectangles.
  EXPECT_GT(std::count(expected.begin(), expected.end(), 220), 100);
}

// \x81 is the u with two dots in code page 437; the escape ends before "r", which is no hex digit.
INSTANTIATE_TEST_SUITE_P(Table, AttractLoopMessages,
                         ::testing::Values(MessageCase{'$', "Scall me: 090807060504."},
                                           MessageCase{'B', "Berausch dich am Leben."},
                                           MessageCase{'C', "a 1996 Grebenfloh game."},
                                           MessageCase{'D', "Denken statt klatschen."},
                                           MessageCase{'S', "Nicht Nur f\x81r Erwaxene."},
                                           MessageCase{'T', "Zorb ist der Oberproll."}));

struct WrapCase {
  int jumps;  // "m": 126 each
  int words;  // "g": 3 each
  int16_t counter;
  const char* shown;
};
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.shown; }

class AttractLoopWrap : public AttractLoopTest, public ::testing::WithParamInterface<WrapCase> {};

// From 14 after the first pass, a long burst of "m" and "g" and a final "x".
TEST_P(AttractLoopWrap, CounterWrapsInSixteenBits) {
  const WrapCase& c = GetParam();
  for (int i = 0; i < c.jumps; ++i) host.feed.push_back(K('m'));
  for (int i = 0; i < c.words; ++i) host.feed.push_back(K('g'));
  host.feed.push_back(K('x'));
  // Only the first key comes by the clock. Reading it brings the next from the feed, so the buffer
  // never runs empty before the final "x" and the whole burst falls into one pass.
  Press(1, {host.feed.front()});
  host.feed.pop_front();
  ASSERT_EQ(RunLoop(), kReturned);
  EXPECT_EQ(show::Counter, c.counter);
  const auto counters = Texts(host, Event::Kind::kCounter);
  // One text for the first pass, one for the "x" and one for each key between them; a second pass
  // would add another.
  ASSERT_EQ(counters.size(), 2u + c.jumps + c.words);
  EXPECT_EQ(counters.back(), c.shown);
  EXPECT_EQ(counters[counters.size() - 2], "gel");
}

// First row: 14 + 259 * 126 + 39 * 3 = 32765, and the "x" makes 32768, which wraps to -32768.
// Second row: 14 + 519 * 126 + 40 * 3 + 3 = 65531, less 65536 is -5, padded on the left to three
// places as "0-5".
INSTANTIATE_TEST_SUITE_P(Table, AttractLoopWrap,
                         ::testing::Values(WrapCase{259, 39, -32768, "-32768"},  // 32765 + 3
                                           WrapCase{519, 40, -5, "0-5"}));

// The break comes during the first pass, yet "014" is still drawn: the pass runs to its end and
// the show stops only when it asks for a key. No key event is left, as no key was delivered.
TEST_F(AttractLoopTest, CtrlBreakEndsTheShowAtTheNextKeyRead) {
  host.keys.push_back({start_ns_ + kSecondNs, {}, /*is_break=*/true});
  EXPECT_EQ(RunLoop(), 255);
  EXPECT_EQ(host.console, std::vector<std::string>{"^C"});
  EXPECT_EQ(Texts(host, Event::Kind::kCounter), std::vector<std::string>{"014"});
  EXPECT_TRUE(host.Events(Event::Kind::kKey).empty());
}

TEST_F(AttractLoopTest, PassesLast161TwoTickWaitsWithTonesOnlyInTheBeat) {
  Press(3, {K('x')});
  ASSERT_EQ(RunLoop(), kReturned);
  // Per pass: ten tone changes, then the counter.
  std::vector<int> tones;
  for (const Event& e : host.Events(Event::Kind::kTone)) tones.push_back(e.a);
  std::vector<int> one_beat = {20, 0, 40, 0, 20, 0, 40, 0, 20, 0, 40, 0, 20, 0, 40, 0, 20, 0, 40, 0};
  std::vector<int> expected;
  for (int pass = 0; pass < 3; ++pass) expected.insert(expected.end(), one_beat.begin(), one_beat.end());
  EXPECT_EQ(tones, expected);

  // 20 tone events and one counter for each pass, 64 entries in all; the indexing below depends on
  // this count.
  ASSERT_EQ(host.event_ticks.size(), 3u * 21 + 1);  // the last "x" redraws the counter too
  for (int pass = 0; pass < 3; ++pass) {
    const uint32_t pass_start = start_tick_ + pass * kTicksPerPass;
    const size_t first = pass * 21;
    // 26 scroll and 125 sweep waits before the first tone; each tone for one wait.
    for (int i = 0; i < 20; ++i) {
      // Turning one tone off and the next on share a tick: i = 0 is at 151, i = 1 and 2 are at
      // 152, and i = 19 is at 161, the tick of the counter.
      EXPECT_EQ(host.event_ticks[first + i], pass_start + 151 + (i + 1) / 2) << pass << " " << i;
      EXPECT_EQ(host.speaker_on[first + i], i % 2 == 0);
    }
    EXPECT_EQ(host.event_ticks[first + 20], pass_start + kTicksPerPass) << pass;
    EXPECT_FALSE(host.speaker_on[first + 20]);
  }
  EXPECT_FALSE(pc.speaker().on);
}

TEST_F(AttractLoopTest, AnimatesTheAreaFromTheUpperRightStrip) {
  // Source rows carry their row number as colour; the columns beside the strip carry 7.
  for (int y = 80; y <= 170; ++y) {
    // With the row number as colour, a copied pixel tells which row it came from. The 7s show up
    // if a copy is wider than the 120 columns from 320 to 439.
    for (int x = 316; x < 444; ++x) Screen.PutPixel(x, y, x >= 320 && x < 440 ? y : 7);
  }
  const auto column = [](int x) {
    std::vector<int> out;
    // Index i is row 200 + i. The last row, 341, lies just below the area and has to stay black.
    for (int y = 200; y <= 341; ++y) out.push_back(PixelAt(x, y));
    return out;
  };
  std::vector<int> scroll, sweep;
  host.on_frame = [&](uint64_t t_ns) {
    // The empty check keeps the first frame at or after the chosen tick: 13 is halfway through the
    // scroll, 26 + 60 is well into the sweep. The left edge is sampled in one and the right edge
    // in the other.
    if (scroll.empty() && t_ns >= start_ns_ + TicksNs(13)) scroll = column(100);
    if (sweep.empty() && t_ns >= start_ns_ + TicksNs(26 + 60)) sweep = column(219);
  };
  Press(1, {K('x')});
  ASSERT_EQ(RunLoop(), kReturned);

  // Scroll: 41 consecutive source rows at rows 200 to 240, nothing below.
  ASSERT_EQ(scroll.size(), 142u);
  const int top = scroll[0];
  // The exact row depends on the frame sampled, so a range of 26 rows is allowed, and the rows
  // below are checked relative to the one found.
  EXPECT_TRUE(top >= 95 && top <= 120) << top;
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(scroll[i], top + i) << i;
  for (int i = 41; i < 142; ++i) EXPECT_EQ(scroll[i], 0) << i;

  // Sweep: copies of source row 94 above the 17-row strip.
  ASSERT_EQ(sweep.size(), 142u);
  int strip = 0;
  while (strip < 142 && sweep[strip] == 94) ++strip;
  // With 61 rows of colour 94 the count stops at 61, and the strip starts at index 60.
  --strip;  // the strip's first row is row 94 too
  EXPECT_GT(strip, 40);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(sweep[strip + i], 94 + i) << i;
  for (int i = strip + 17; i < 142; ++i) EXPECT_EQ(sweep[i], 0) << i;

  // After the beat: row 94 on rows 200 to 323, source rows 120 to 136 on rows 324 to 340.
  for (int x : {100, 159, 219}) {
    const auto end = column(x);
    for (int i = 0; i < 124; ++i) EXPECT_EQ(end[i], 94) << x << " " << i;
    for (int i = 124; i <= 140; ++i) EXPECT_EQ(end[i], 120 + i - 124) << x << " " << i;
    EXPECT_EQ(end[141], 0);
  }
  // The columns just outside both edges, where a copy that is too wide would leave its 7s.
  for (int x : {96, 99, 220, 223}) {
    for (int v : column(x)) EXPECT_EQ(v, 0) << x;
  }
}

TEST_F(AttractLoopTest, CounterPointShowsZerosOverEights) {
  show::CounterPoint(Screen);
  EXPECT_EQ(Texts(host, Event::Kind::kCounter), std::vector<std::string>{"000"});
  const auto shown = Region(164, 364, 40, 12);
  Screen.ClearRect(164, 364, 40, 12);
  Screen.DrawText(167, 367, 220, "888");
  Screen.DrawText(167, 367, 120, "000");
  EXPECT_EQ(shown, Region(164, 364, 40, 12));
  // Fixed pixels, independent of DrawText: one of the eights' colour still visible beside one of
  // the zeros'. The comparison above would also hold if DrawText drew nothing.
  EXPECT_EQ(PixelAt(173, 370), 220);
  EXPECT_EQ(PixelAt(172, 370), 120);
}

}  // namespace
