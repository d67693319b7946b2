/*
 * Checks how a key script, a string of WHEN:KEY items, becomes a list of timed keys, and how a
 * start time of day is read. A table of one-item scripts pins the step, offset and stroke of each
 * key, while a second test covers several items in one script and the wording of refusals.
 * ParseKeyScript reports trouble in its result's error text, empty when the script was read, and
 * ParseTimeOfDay gives a result that tests false when it refuses.
 */
#include <gtest/gtest.h>

#include "host/run/key_script.h"
#include "host/run/options.h"
#include "host/run/run_file.h"

namespace {

using host::ParseKeyScript;

// Without '@' the step is 0 and the whole time is the offset. With '@14+1.25' the step is 14 and
// the offset 1250000000 ns. Ctrl+Break sets is_break and leaves code and scan 0.
struct KeyCase {
  const char* script;
  int step;
  uint64_t offset_ns;
  bool is_break;
  uint8_t code, scan;
};

class KeyScriptTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyScriptTest, ReadsOneItem) {
  const KeyCase& c = GetParam();
  const auto r = ParseKeyScript(c.script);
  ASSERT_EQ(r.error, "") << c.script;
  // Fatal, because keys[0] below needs a key to be there.
  ASSERT_EQ(r.script.keys.size(), 1u);
  const host::ScriptKey& k = r.script.keys[0];
  EXPECT_EQ(k.step, c.step);
  EXPECT_EQ(k.offset_ns, c.offset_ns);
  EXPECT_EQ(k.is_break, c.is_break);
  EXPECT_EQ(k.stroke.code, c.code) << c.script;
  EXPECT_EQ(k.stroke.scan, c.scan) << c.script;
}

// Keys without a character, such as Up, have code 0 and are told apart by scan; ü and ß have their
// code page 437 byte and scan 0. In "0::" the first colon ends the time and the second is the key.
// 10000000000 seconds make 10^19 ns, which fits uint64_t but not a signed 64-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Items, KeyScriptTest,
    ::testing::Values(KeyCase{"3.5:B", 0, 3500000000, false, 'B', 0x30},
                      KeyCase{"@14+1.25:x", 14, 1250000000, false, 'x', 0x2D},
                      KeyCase{"@1:$", 1, 0, false, '$', 0x05},
                      KeyCase{"0::", 0, 0, false, ':', 0x27},
                      KeyCase{"2:Esc", 0, 2000000000, false, 0x1B, 0x01},
                      KeyCase{"2:enter", 0, 2000000000, false, 0x0D, 0x1C},
                      KeyCase{"2:Space", 0, 2000000000, false, ' ', 0x39},
                      KeyCase{"2:Up", 0, 2000000000, false, 0, 0x48},
                      KeyCase{"2:Del", 0, 2000000000, false, 0, 0x53},
                      KeyCase{"2:F1", 0, 2000000000, false, 0, 0x3B},
                      KeyCase{"2:F8", 0, 2000000000, false, 0, 0x42},
                      KeyCase{"2:F10", 0, 2000000000, false, 0, 0x44},
                      KeyCase{"2:Ctrl+C", 0, 2000000000, false, 3, 0x2E},
                      KeyCase{"2:Ctrl+Break", 0, 2000000000, true, 0, 0},
                      KeyCase{"2:\xC3\xBC", 0, 2000000000, false, 0x81, 0},      // ü
                      KeyCase{"2:\xC3\x9F", 0, 2000000000, false, 0xE1, 0},     // ß
                      // Runs may last years: a key a day and more after the start.
                      KeyCase{"10000000000:B", 0, 10000000000000000000u, false, 'B', 0x30},
                      KeyCase{"@14+90000:B", 14, 90000000000000, false, 'B', 0x30}));

// Blanks, tabs and line ends part the items. The last one has step 0 yet stays third, so the list
// is not sorted by time.
TEST(KeyScript, KeepsTheOrderWrittenAndReportsTheBadItem) {
  const auto r = ParseKeyScript("  @14+1:B @14+1:x\t9:F \r\n");
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.script.keys.size(), 3u);
  EXPECT_EQ(r.script.keys[0].stroke.code, 'B');
  EXPECT_EQ(r.script.keys[1].stroke.code, 'x');
  EXPECT_EQ(r.script.keys[2].stroke.code, 'F');

  struct Bad {
    const char* script;
    const char* says;
  };
  // Items are counted from 1, so "1:B x:C" blames item 2. Each text need only occur somewhere in
  // the error.
  for (const Bad& b : {Bad{"B", "item 1 'B': expected WHEN:KEY"}, Bad{"1:", "expected WHEN:KEY"},
                       Bad{"1:B x:C", "item 2 'x:C': malformed time"},
                       Bad{"@20+1:B", "the step after '@' must be 1 to 19"},
                       Bad{"@0:B", "must be 1 to 19"}, Bad{"@14+:B", "malformed seconds"},
                       Bad{"-1:B", "malformed time"}, Bad{"1:F11", "unknown key 'F11'"},
                       Bad{"1:Ctrl+1", "unknown key"}, Bad{"1:\xE2\x82\xAC", "unknown key"},
                       Bad{"1:\xC3", "unknown key '\\xC3'"}, Bad{"10000000000.5:B", "malformed time"},
                       Bad{"@14+99999999999:B", "malformed seconds"},
                       // "!" and "ü" in overlong forms; a CR shown, not printed
                       Bad{"1:\xC0\xA1", "unknown key '\\xC0\\xA1'"},
                       Bad{"1:\xE0\x83\xBC", "unknown key"}, Bad{"1:E\x1Bsc", "'E\\x1Bsc'"}}) {
    const auto r2 = ParseKeyScript(b.script);
    EXPECT_NE(r2.error.find(b.says), std::string::npos) << b.script << " -> " << r2.error;
    // Even a script with control characters or broken UTF-8 must give a message without a line
    // break.
    EXPECT_EQ(r2.error.find('\n'), std::string::npos);
  }
}

// The start time of day: fields of one or two digits, a fraction of one or two digits read
// as a decimal fraction of a second, nothing else.
TEST(TimeOfDayOption, ReadsOnlyWellFormedTimes) {
  struct Case {
    const char* text;
    int hundredths;  // -1: refused
  };
  // Only the hour may be a single digit: 9:05:07.99 is read, 12:5:00 and 12:27:2 are refused. A
  // lone digit after the point counts tenths, so .5 is 50 hundredths and .05 is 5.
  for (const Case& c : {Case{"12:00:00", 0}, Case{"12:00:00.5", 50}, Case{"12:00:00.05", 5},
                        Case{"9:05:07.99", 99}, Case{"", -1}, Case{" 1: 2: 3. 4", -1},
                        Case{"+1:+2:+3", -1}, Case{"12:00:00.", -1}, Case{"12:00:00.123", -1},
                        Case{"24:00:00", -1}, Case{"12:60:00", -1}, Case{"12:00", -1},
                        Case{"1:2:3", -1}, Case{"12:27:2", -1}, Case{"12:5:00", -1}, Case{"123:00:00", -1}}) {
    const auto t = host::ParseTimeOfDay(c.text);
    if (c.hundredths < 0) {
      EXPECT_FALSE(t) << "'" << c.text << "'";
    } else {
      ASSERT_TRUE(t) << "'" << c.text << "'";
      EXPECT_EQ(t->hundredths, c.hundredths) << c.text;
    }
  }
}

}  // namespace
