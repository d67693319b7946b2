// Run files and the pieces they are made of: key names and times that read back exactly,
// the timeline of keys, and the file itself, read and written.
#include <gtest/gtest.h>

#include "host/run/file_digest.h"
#include "host/run/key_script.h"
#include "host/run/key_timeline.h"
#include "host/run/run_file.h"

namespace {

using host::FormatKeyName;
using host::ParseKeyName;

// All 65,536 pairs of code and scan go through FormatKeyName and back through ParseKeyName. The
// code must survive for each pair, the scan only where the code is 0.
TEST(KeyNames, EveryKeystrokeReadsBackAsTheShowSeesIt) {
  // The show reads the character, and for a key without one its scan code after a 0.
  for (int code = 0; code < 256; ++code) {
    for (int scan = 0; scan < 256; ++scan) {
      const platform::Keystroke stroke{static_cast<uint8_t>(code), static_cast<uint8_t>(scan)};
      const std::string name = FormatKeyName(false, stroke);
      // A run's keys are one string of TIME:NAME items parted by blanks, so a blank inside a name
      // would split its item in two. That is why the blank key needs a word for a name.
      EXPECT_EQ(name.find_first_of(" \t\n"), std::string::npos) << name;
      const auto back = ParseKeyName(name);
      // ASSERT ends the test here when the name does not parse, since the lines below dereference
      // the result.
      ASSERT_TRUE(back) << code << "/" << scan << " -> '" << name << "'";
      EXPECT_FALSE(back->is_break);
      EXPECT_EQ(back->stroke.code, code) << name;
      // A key with a character is named by that character alone: 'B' with scan 0x30 becomes "B",
      // which has no room for the scan. A comparison made without this condition would fail.
      if (code == 0) {
        EXPECT_EQ(back->stroke.scan, scan) << name;
      }
    }
  }
  EXPECT_EQ(FormatKeyName(true, {}), "Ctrl+Break");
  EXPECT_TRUE(ParseKeyName("Ctrl+Break")->is_break);
}

TEST(KeyNames, ReadableNamesWhereTheyExist) {
  struct Case {
    platform::Keystroke stroke;
    const char* name;
  };
  // Ctrl+C is code 3, which is 'C' (0x43) less 0x40. Code 0x81 is the u with two dots in the PC's
  // code page 437, and its name is that letter in UTF-8, C3 BC. Keys without a readable name fall
  // back to four hex digits, code first and then scan: code 0 with scan 0x2D gives 0x002D, code
  // 0xFF with scan 0 gives 0xFF00.
  for (const Case& c : {Case{{'B', 0x30}, "B"}, Case{{0x1B, 0x01}, "Esc"}, Case{{' ', 0x39}, "Space"},
                        Case{{0, 0x42}, "F8"}, Case{{0, 0x48}, "Up"}, Case{{3, 0x2E}, "Ctrl+C"},
                        Case{{0x81, 0x1A}, "\xC3\xBC"}, Case{{':', 0x27}, ":"},
                        Case{{0, 0x2D}, "0x002D"}, Case{{0xFF, 0}, "0xFF00"}}) {
    EXPECT_EQ(FormatKeyName(false, c.stroke), c.name);
  }
  // The hex form takes exactly four digits. Two digits could be meant as a code or as a scan, so
  // they are refused rather than padded, and so is a digit that is not hex.
  EXPECT_FALSE(ParseKeyName("0x2D"));
  EXPECT_FALSE(ParseKeyName("0x00G1"));
}

TEST(ScriptTimes, ReadBackToTheNanosecond) {
  struct Case {
    host::ScriptTime time;
    const char* text;
  };
  // The first number is written after "@" and left out when it is 0; the second is nanoseconds,
  // written as seconds. Trailing zeros go, so 3500000000 becomes 3.5, but leading ones stay, so 1
  // becomes 0.000000001. 86400000000000 does not fit in 32 bits.
  for (const Case& c : {Case{{0, 0}, "0"}, Case{{0, 3500000000}, "3.5"}, Case{{14, 0}, "@14"},
                        Case{{14, 1014209418}, "@14+1.014209418"}, Case{{3, 1}, "@3+0.000000001"},
                        Case{{0, 86400000000000}, "86400"}}) {
    EXPECT_EQ(host::FormatScriptTime(c.time), c.text);
    std::string error;
    const auto back = host::ParseScriptTime(c.text, &error);
    ASSERT_TRUE(back) << c.text << ": " << error;
    EXPECT_EQ(*back, c.time) << c.text;
  }
}

TEST(KeyTimeline, RunsMadeAgainGetTheSameKeysAndANewKeyDropsTheOnesAhead) {
  host::KeyTimeline timeline;
  // Two keys share the time 100, so the order in which they were added is all that tells them
  // apart; the timeline must keep it.
  const host::TimedKey a{100, false, {'B', 0}}, b{100, false, {'x', 0}}, c{300, true, {}};
  timeline.Add(a);
  timeline.Add(b);
  EXPECT_TRUE(timeline.Ahead().empty()) << "keys added have reached the keyboard";
  timeline.Add(c);
  // Rewind forgets no key: it puts those already taken back in front of the run, oldest first.
  timeline.Rewind();
  EXPECT_EQ(timeline.Ahead(), (std::vector<host::TimedKey>{a, b, c}));
  // Each Advance takes a single key, even when the next one has the same time, so reaching the
  // state after 100 needs two calls.
  timeline.Advance();
  timeline.Advance();
  EXPECT_EQ(timeline.Taken(), (std::vector<host::TimedKey>{a, b}));
  // Back at 200 the run goes on differently: the key at 300 never comes.
  const host::TimedKey d{200, false, {'D', 0}};
  // The key at 300 is still ahead when one is added at 200. Add discards what is ahead before it
  // appends, and the new key counts as taken at once.
  timeline.Add(d);
  EXPECT_TRUE(timeline.Ahead().empty());
  EXPECT_EQ(timeline.Taken(), (std::vector<host::TimedKey>{a, b, d}));
  // A second rewind shows that the key at 300 is really gone and not merely skipped: had it been
  // kept, it would turn up ahead again.
  timeline.Rewind();
  EXPECT_EQ(timeline.Ahead(), (std::vector<host::TimedKey>{a, b, d}));
}

TEST(RunFile, ReadsBackWhatItWritesAndNamesTheFaultyLine) {
  host::RunFile run;
  // The last number is hundredths of a second and is padded to two digits, so 7 is written .07 and
  // not .7, which would read as 70.
  run.time = platform::TimeOfDay{9, 5, 0, 7};
  run.seed = 152306253;
  run.machine = "pentium";
  run.dir = "/pictures of mine";
  // Both slots stand at the top of their ranges, 1 to 10 and 1 to 4, so a limit that is one too
  // low shows up here.
  run.open_slot = 10;
  run.close_slot = 4;
  // The writer puts each item on a keys line of its own, and the parser joins the lines again with
  // single blanks in the order read. Two items at the same time therefore keep their order, and
  // the string compares equal at the end.
  run.keys = "@14+1.014209418:B @14+1.014209418:\xC3\xBC 30:Ctrl+Break";
  // That is 41 seconds and one nanosecond; rounding to anything coarser would lose the final 1.
  run.until_ns = 41000000001;
  const std::string text = host::FormatRunFile(run);
  EXPECT_NE(text.find("time 09:05:00.07\n"), std::string::npos) << text;
  EXPECT_NE(text.find("keys @14+1.014209418:B\nkeys @14+1.014209418:\xC3\xBC\n"), std::string::npos);
  host::RunFile back;
  // The parser returns its error as text, and an empty string means success.
  ASSERT_EQ(host::ParseRunFile(text, &back), "");
  EXPECT_EQ(back.time, run.time);
  EXPECT_EQ(back.seed, run.seed);
  EXPECT_EQ(back.machine, run.machine);
  EXPECT_EQ(back.dir, run.dir);
  EXPECT_EQ(back.open_slot, 10);
  EXPECT_EQ(back.close_slot, 4);
  EXPECT_EQ(back.keys, run.keys);
  EXPECT_EQ(back.until_ns, run.until_ns);

  // Values come back as they were, on one line each: "%", controls and blanks at either end
  // are written %XX as in a link.
  for (const char* dir : {"nl\ndir", "sp dir ", " lead", "100%", "tab\there", "cr\r"}) {
    host::RunFile odd;
    odd.dir = dir;
    odd.keys = "3:% 4:x";
    const std::string written = host::FormatRunFile(odd);
    // The count of lines is fixed for these settings, so a raw newline from "nl\ndir" would make
    // five out of four.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4) << written;
    ASSERT_EQ(host::ParseRunFile(written, &back), "") << written;
    EXPECT_EQ(back.dir, dir) << written;
    EXPECT_EQ(back.keys, odd.keys) << written;
  }

  // Every seed that --seed takes.
  ASSERT_EQ(host::ParseRunFile("seed 18446744073709551615", &back), "");
  // This is 2^64 - 1, the largest value that fits. One more is refused further down instead of
  // wrapping round to 0.
  EXPECT_EQ(back.seed, UINT64_MAX);

  ASSERT_EQ(host::ParseRunFile("# only a comment\ntime 12:00:00.00\n   \n", &back), "");
  EXPECT_TRUE(back.time);
  // The loop above left keys in this same object, so an empty string here shows that parsing
  // clears settings the text does not name.
  EXPECT_EQ(back.keys, "");

  struct Bad {
    const char* text;
    const char* says;
  };
  for (const Bad& b : {Bad{"time 25:00:00.00", "line 1: '25:00:00.00' is not a time of day"},
                       Bad{"# x\nseed -3", "line 2: the seed must be a whole number"},
                       Bad{"open 11", "the open slot must be 1 to 10"},
                       Bad{"close 0", "the close slot must be 1 to 4"},
                       Bad{"keys 1:B 2:Nope", "line 1: item 2 '2:Nope': unknown key"},
                       Bad{"until @14+1", "until takes seconds"}, Bad{"machine", "without a value"},
                       Bad{"speed 3", "unknown setting 'speed'"},
                       Bad{"seed 18446744073709551616", "line 1: the seed must be a whole number"},
                       // As strictly as a link: each setting once, nothing else, no raw bytes echoed.
                       Bad{"dir /a\nkeys 1:x\ndir /b", "line 3: 'dir' given twice"},
                       Bad{"", "no settings in it"}, Bad{"# only a comment\n\n   \n", "no settings in it"},
                       Bad{"dir 50%", "line 1: dir: '%' not followed by two hex digits"},
                       Bad{"machine 486\ndir /a%00b", "line 2: dir: a NUL byte (%00) in its value"},
                       Bad{"\x05\x01\x08\nx", "line 1: '\\x05\\x01\\x08' without a value"},
                       Bad{"time 1:2:3", "is not a time of day"}, Bad{"time 12:27:2", "is not a time of day"}}) {
    const std::string error = host::ParseRunFile(b.text, &back);
    EXPECT_NE(error.find(b.says), std::string::npos) << b.text << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The cast matters where char is signed: bytes of UTF-8 from 0x80 up would be negative and
    // fail the comparison with 0x20.
    EXPECT_TRUE(std::all_of(error.begin(), error.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; }))
        << error;
  }
}

// The pictures a run played: the bundled set by that name (no folder of one machine), and
// each image of one's own with its digest and path, blanks and all; a file of before, which
// names only a folder, reads as it did.
TEST(RunFile, NamesThePicturesItPlayed) {
  // A digest is the prefix and 64 hex digits. This one is made up, which works because parsing
  // looks at its form and does not compare it with an image.
  const std::string digest = "sha256:" + std::string(64, 'a');
  host::RunFile run;
  run.time = platform::TimeOfDay{9, 5, 0, 7};
  run.bundled = true;
  // The digest holds no blank, so the first blank ends it and the rest is the path, blanks
  // included. The second path ends in a blank, which a parser that trims its lines would lose if
  // it were written raw.
  run.images = {{digest, "/home/me/my pictures/b.png"}, {host::DigestOf("x"), "c.gif "}};
  const std::string text = host::FormatRunFile(run);
  EXPECT_NE(text.find("pictures bundled\nimage " + digest + " /home/me/my pictures/b.png\nimage "), std::string::npos)
      << text;
  EXPECT_EQ(text.find("dir "), std::string::npos) << text;
  host::RunFile back;
  ASSERT_EQ(host::ParseRunFile(text, &back), "") << text;
  EXPECT_TRUE(back.bundled);
  EXPECT_EQ(back.images, run.images);
  ASSERT_EQ(host::ParseRunFile("time 09:20:00.48\ndir /home/u/q/build/pictures\n", &back), "");
  EXPECT_EQ(back.dir, "/home/u/q/build/pictures");
  // The parse before set this flag and the images in the same object, so both must have been
  // reset.
  EXPECT_FALSE(back.bundled);
  EXPECT_TRUE(back.images.empty());

  struct Bad {
    // A string and not a pointer as in the other tables, because some of these texts are put
    // together at run time and need an owner while the loop runs.
    std::string text;
    const char* says;
  };
  for (const Bad& b : {Bad{"pictures mine", "pictures takes bundled"},
                       Bad{"pictures bundled\ndir /p", "pictures bundled and a dir"},
                       Bad{"pictures own", "pictures own is a link's"},
                       Bad{"image /home/me/b.png", "image takes sha256:"},
                       Bad{"image " + digest, "image takes sha256:"},
                       Bad{"image sha256:" + std::string(64, 'G') + " b.png", "image takes sha256:"}}) {
    const std::string error = host::ParseRunFile(b.text, &back);
    EXPECT_NE(error.find(b.says), std::string::npos) << b.text << " -> " << error;
  }
  // The digest is SHA-256's.
  EXPECT_EQ(host::DigestOf("abc"), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // A million bytes are exactly 15,625 blocks of 64, so the padding falls in a block of its own,
  // whereas "abc" and its padding share one block.
  EXPECT_EQ(host::DigestOf(std::string(1000000, 'a')),
            "sha256:cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(RunLink, ReadsBackWhatItWritesWithEveryKeyCharacterEscaped) {
  host::RunFile run;
  run.time = platform::TimeOfDay{23, 59, 59, 99};
  run.seed = UINT64_MAX;
  run.machine = "pentium";
  run.open_slot = 9;
  run.close_slot = 1;
  // Keys whose characters mean something in a URL or the link, one beyond ASCII, a break.
  run.keys = "@14+1.014209418:B @14+1.014209418:& 3:= 3:% 3:# 3:+ 3:? 4:\xC3\xBC 30:Ctrl+Break 31:Space";
  run.until_ns = 41000000001;
  const std::string link = host::FormatRunLink(run);
  // The settings come in a fixed order: 17 characters of time, 26 of seed, 16 of machine and 7 of
  // open, each with its "&", make 66.
  EXPECT_EQ(link.substr(0, 66), "time=23:59:59.99&seed=18446744073709551615&machine=pentium&open=9&");
  // "&", "=", "%" and "#" are escaped, and so is each byte beyond ASCII. "+" stays as it is, so
  // the reader must not turn it into a blank as form decoding does; times such as @14+1 depend on
  // that.
  EXPECT_NE(link.find("&keys=@14+1.014209418:B&keys=@14+1.014209418:%26&keys=3:%3D&keys=3:%25&keys=3:%23&keys=3:+&"
                      "keys=3:?&keys=4:%C3%BC&"),
            std::string::npos)
      << link;
  EXPECT_EQ(link.find_first_of(" #\n"), std::string::npos) << link;
  host::RunFile back;
  ASSERT_EQ(host::ParseRunLink(link, &back), "") << link;
  EXPECT_EQ(back.time, run.time);
  EXPECT_EQ(back.seed, run.seed);
  EXPECT_EQ(back.machine, run.machine);
  EXPECT_EQ(back.open_slot, 9);
  EXPECT_EQ(back.close_slot, 1);
  EXPECT_EQ(back.keys, run.keys);
  EXPECT_EQ(back.until_ns, run.until_ns);
  EXPECT_EQ(back.dir, "");

  // A run of pictures of one's own says so, though the link cannot carry them.
  run.images = {{"sha256:" + std::string(64, '0'), "/home/me/b.png"}};
  const std::string own = host::FormatRunLink(run);
  EXPECT_NE(own.find("&pictures=own&"), std::string::npos) << own;
  EXPECT_EQ(own.find("b.png"), std::string::npos) << own;
  ASSERT_EQ(host::ParseRunLink(own, &back), "");
  // Only the flag comes back: the link carries neither digest nor path, so a reader learns that
  // images are needed but not which.
  EXPECT_TRUE(back.own_pictures);

  // Percent escapes in either case, and settings in any order.
  ASSERT_EQ(host::ParseRunLink("keys=@14+1:%c3%bc&time=12:00:00.00", &back), "");
  EXPECT_EQ(back.keys, "@14+1:\xC3\xBC");
}

TEST(RunLink, IsBoundedInLength) {
  host::RunFile run;
  run.time = platform::TimeOfDay{12, 0, 0, 0};
  // Each item costs 22 characters in the link, "&keys=" included, plus the digits of i. For 150
  // items that is 3300 + 340 = 3640, which leaves room for the other settings below 4096.
  for (int i = 0; i < 150; ++i) run.keys += "@14+" + std::to_string(i) + ".123456789:B ";
  EXPECT_LT(host::FormatRunLink(run).size(), host::kRunLinkLength);
  EXPECT_FALSE(host::FormatRunLink(run).empty());
  // Fifty more items add 1100 + 90 characters, 4830 in all, which is past the limit. The writer
  // then gives an empty string and not a link cut short, which would replay as a different run.
  for (int i = 0; i < 50; ++i) run.keys += "@14+" + std::to_string(i) + ".123456789:B ";
  EXPECT_EQ(host::FormatRunLink(run), "") << "a run that does not fit has no link";
  host::RunFile back;
  // The x's are no valid key item either, so getting the error about length shows that the length
  // is checked first.
  const std::string error = host::ParseRunLink("time=12:00:00.00&keys=" + std::string(host::kRunLinkLength, 'x'), &back);
  EXPECT_NE(error.find("longer than the 4096 characters"), std::string::npos) << error;
}

TEST(RunLink, RefusesWhatIsNotARunWithOneLine) {
  struct Bad {
    const char* link;
    const char* says;
  };
  // Errors in a link name the setting where those of a file name the line. The first faults are a
  // missing time, which a file may leave out but a link may not.
  for (const Bad& b : {
           Bad{"seed=7", "no time"},
           Bad{"", "no time"},
           Bad{"time=25:00:00.00", "time: '25:00:00.00' is not a time of day"},
           Bad{"time=12:00:00.00&time=12:00:00.00", "'time' given twice"},
           Bad{"time=12:00:00.00&seed=7x", "seed: the seed must be a whole number"},
           Bad{"time=12:00:00.00&machine=z80", "machine: no machine 'z80' (choose "},
           Bad{"time=12:00:00.00&open=11", "open: the open slot must be 1 to 10"},
           Bad{"time=12:00:00.00&keys=@14+1:Nope", "keys: item 1 '@14+1:Nope': unknown key"},
           Bad{"time=12:00:00.00&keys=", "'keys' without a value"},
           Bad{"time=12:00:00.00&dir=/etc", "a link names no folder"},
           Bad{"time=12:00:00.00&image=sha256:00", "a link names no folder and no images"},
           Bad{"time=12:00:00.00&pictures=bundled", "pictures: a link plays the bundled pictures"},
           Bad{"time=12:00:00.00&speed=3", "unknown setting 'speed'"},
           Bad{"time=12:00:00.00&&seed=1", "'' is not a setting NAME=VALUE"},
           Bad{"time", "'time' is not a setting NAME=VALUE"},
           Bad{"time=12:00:00.00&keys=1:%4", "keys: '%' not followed by two hex digits"},
           Bad{"time=12:00:00.00&keys=1:%G0", "keys: '%' not followed by two hex digits"},
           Bad{"time=12:00:00.00&keys=1:B 2:C", "keys: the character ' ' must be written %XX"},
           Bad{"time=12:00:00.00&keys=1:\xC3\xBC", "must be written %XX"},
           Bad{"time=12:00:00.00&until=@14", "until: until takes seconds since the start"},
       }) {
    // A fresh object for each link, so nothing an earlier one set can carry over into the next.
    host::RunFile back;
    const std::string error = host::ParseRunLink(b.link, &back);
    EXPECT_NE(error.find(b.says), std::string::npos) << "'" << b.link << "' -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
