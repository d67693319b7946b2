// The show's chapters and subtitle cues from a run's events: where each begins and ends, and
// the WebVTT they make.
#include <gtest/gtest.h>

#include "host/record/show_marks.h"

namespace {

using Kind = platform::Event::Kind;
constexpr uint64_t kS = 1'000'000'000;

platform::Event E(Kind kind, double t, int a = 0, const char* text = "") {
  platform::Event e;
  e.kind = kind;
  e.t_ns = static_cast<uint64_t>(t * kS);
  e.a = a;
  e.text = text;
  return e;
}

// A run: pictures, the opening, the loop (a message, then the next pass's first tone, a word
// in the counter's place, the closing), the closing lines, the end; recorded 3 s past it.
std::vector<platform::Event> ShowRun() {
  return {E(Kind::kStage, 0, 1),          E(Kind::kCounter, 2.0, 0, "000"),
          E(Kind::kOpen, 2.0, 3, "OpenSpiralOutward"), E(Kind::kStage, 2.5, 14),
          E(Kind::kTone, 3.0, 40),        E(Kind::kTone, 3.1, 0),
          E(Kind::kMessage, 4.0, 0, "Berausch dich am Leben."), E(Kind::kCounter, 4.0, 0, "017"),
          E(Kind::kTone, 9.0, 20),        E(Kind::kCounter, 10.0, 0, "Hallo"),
          E(Kind::kStage, 10.5, 15),      E(Kind::kClose, 10.5, 4, "CloseRandomPixels"),
          E(Kind::kStage, 10.7, 16),      E(Kind::kConsole, 10.8, 0, ""),
          E(Kind::kConsole, 10.8, 0, "  Grebenfloh 1996 - danke schoen!"), E(Kind::kExit, 10.8, 0)};
}

TEST(ShowMarks, ChaptersAtTheStagesAndTheEnd) {
  host::ShowMarks marks;
  for (const auto& e : ShowRun()) marks.OnEvent(e);
  const std::vector<host::TimedText> want = {{0, 2 * kS, "Pictures"},
                                             {2 * kS, 25 * kS / 10, "Opening: OpenSpiralOutward"},
                                             {25 * kS / 10, 105 * kS / 10, "Attract loop"},
                                             {105 * kS / 10, 108 * kS / 10, "Closing: CloseRandomPixels"},
                                             {108 * kS / 10, 138 * kS / 10, "End"}};
  EXPECT_EQ(marks.Chapters(138 * kS / 10), want);
  // Ended at the exit (--until there, or no text screen to hold): no chapter of the end.
  auto cut = want;
  cut.pop_back();
  EXPECT_EQ(marks.Chapters(108 * kS / 10), cut);
}

TEST(ShowMarks, CuesWhileTheWordsAreOnTheScreen) {
  host::ShowMarks marks;
  const auto run = ShowRun();
  // Until the next pass's first tone the message is on the screen: not yet ended.
  for (size_t i = 0; i < 8; ++i) marks.OnEvent(run[i]);
  EXPECT_TRUE(marks.TakeCues().empty());
  for (size_t i = 8; i < run.size(); ++i) marks.OnEvent(run[i]);
  const std::vector<host::TimedText> want = {{4 * kS, 9 * kS, "Berausch dich am Leben."},
                                             {10 * kS, 107 * kS / 10, "Hallo"},
                                             {108 * kS / 10, 138 * kS / 10, "Grebenfloh 1996 - danke schoen!"}};
  std::vector<host::TimedText> cues = marks.TakeCues();
  EXPECT_EQ(cues, std::vector<host::TimedText>(want.begin(), want.begin() + 2)) << "the closing line is open";
  for (const auto& c : marks.TakeCues(138 * kS / 10)) cues.push_back(c);
  EXPECT_EQ(cues, want);
  EXPECT_EQ(host::WebVtt(cues),
            "WEBVTT\n"
            "\n00:00:04.000 --> 00:00:09.000\nBerausch dich am Leben.\n"
            "\n00:00:10.000 --> 00:00:10.700\nHallo\n"
            "\n00:00:10.800 --> 00:00:13.800\nGrebenfloh 1996 - danke schoen!\n");
}

// The show writes code page 437: its message "Nicht Nur f\x81r Erwaxene." is "für" in
// UTF-8, the one encoding WebVTT, SubRip and MP4's text samples have; so is a console line.
TEST(ShowMarks, TheShowsCharactersBecomeUtf8) {
  host::ShowMarks marks;
  for (const auto& e : {E(Kind::kStage, 2.5, 14), E(Kind::kMessage, 4.0, 0, "Nicht Nur f\x81r Erwaxene."),
                        E(Kind::kCounter, 6.0, 0, "\x84h"), E(Kind::kConsole, 8.0, 0, " \xE1 1996 "),
                        E(Kind::kExit, 8.0, 0)}) {
    marks.OnEvent(e);
  }
  const std::vector<host::TimedText> want = {{4 * kS, 6 * kS, "Nicht Nur f\u00fcr Erwaxene."},
                                             {6 * kS, 9 * kS, "\u00e4h"},
                                             {8 * kS, 9 * kS, "\u00df 1996"}};
  EXPECT_EQ(marks.TakeCues(9 * kS), want);
}

TEST(ShowMarks, WebVttEscapesMarkupAndKeepsAMillisecondAtLeast) {
  EXPECT_EQ(host::WebVtt({{3'600 * kS + 61 * kS, 3'600 * kS + 61 * kS, "a<b> & c"}}),
            "WEBVTT\n\n01:01:01.000 --> 01:01:01.001\na&lt;b&gt; &amp; c\n");
}

}  // namespace
