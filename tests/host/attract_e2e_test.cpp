// The attract loop seen from outside: the quadshow program run headless with key scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/png.h"
#include "tests/support/test_machine.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::RunQuadshow;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const char kCredit[] = "\n  Grebenfloh 1996 - danke schoen!\n";

// One picture stands for the whole set; without it the tests that run the show are skipped.
bool HavePictures() { return std::filesystem::exists(kPictures + "/nutz.los"); }

// Start time, machine and pauses are fixed, so that only the key script differs between runs;
// trace and dumps both go to dir.
std::vector<std::string> Args(const std::string& keys, const std::string& dir) {
  return {"--frontend", "headless", "--time", "12:00:00.00", "--machine", "fast", "--open", "2",
          "--close", "1", "--dir", kPictures, "--keys", keys, "--trace", dir + "/trace.jsonl",
          "--dump", dir};
}

// The trace's stages, counters, messages, keys and exit, one short line each.
std::vector<std::string> LoopEvents(const std::string& trace) {
  // Group 1 is the kind of event and group 2 its value, either a quoted string or a whole number:
  // "event":"key","code":66 becomes "key 66". The value has to follow the event directly, and
  // lines that do not match are passed over.
  static const std::regex kLine(
      R"re("event":"(stage|counter|message|key|exit)","(?:step|text|code|status)":("[^"]*"|-?\d+))re");
  std::vector<std::string> out;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) continue;
    std::string value = m[2];
    if (value.front() == '"') value = value.substr(1, value.size() - 2);
    // Stages other than 12 to 15 are dropped, which keeps the expected lists to the loop and its
    // surroundings.
    if (m[1] == "stage" && value != "12" && value != "13" && value != "14" && value != "15") continue;
    out.push_back(m[1].str() + " " + value);
  }
  return out;
}

TEST(AttractLoopRun, TraceShowsTheCounterTheMessageAndTheKeys) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("attract");
  const auto r = RunQuadshow(Args("@14+1:B @14+10:x", dir));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kCredit);
  // Key 66 is B and key 120 is x. The message follows its key before the next counter, and after x
  // one more counter, 023, is still written before stage 15.
  EXPECT_EQ(LoopEvents(ReadFileText(dir + "/trace.jsonl")),
            (std::vector<std::string>{"stage 12", "counter 000", "stage 13", "stage 14", "counter 014",
                                      "key 66", "message Berausch dich am Leben.", "counter 017",
                                      "counter 020", "key 120", "counter 023", "stage 15", "exit 0"}));
}

// A key that ends the second pause is left waiting through the last pictures and the
// opening, and the attract loop handles it at the end of its first pass.
TEST(AttractLoopRun, KeyLeftWaitingByThePausesEndsTheFirstPass) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("waiting");
  const auto r = RunQuadshow(Args("@9+0.2:x", dir));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kCredit);
  // Key 120 comes straight after counter 014, so 017 is the last counter, where the run above goes
  // on to 023.
  EXPECT_EQ(LoopEvents(ReadFileText(dir + "/trace.jsonl")),
            (std::vector<std::string>{"stage 12", "counter 000", "stage 13", "stage 14", "counter 014",
                                      "key 120", "counter 017", "stage 15", "exit 0"}));
}

// The same message in two encodings: cp437 is what DrawText is given, utf8 is what the trace
// holds.
struct MessageRun {
  const char* key;
  const char* cp437;
  const char* utf8;
};
// GoogleTest finds this by argument-dependent lookup and shows the key as the parameter's value in
// its output.
void PrintTo(const MessageRun& m, std::ostream* os) { *os << m.key; }

class AttractLoopMessageRun : public ::testing::TestWithParam<MessageRun> {};

// With the loop ended right after the message key, the message is still on the screen.
TEST_P(AttractLoopMessageRun, LeavesTheMessageInTheLoopDump) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const MessageRun& m = GetParam();
  const std::string dir = MakeTempDir("message");
  const auto r = RunQuadshow(Args(std::string("@14+1:") + m.key + " @14+1:x", dir));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kCredit);
  const std::string trace = ReadFileText(dir + "/trace.jsonl");
  EXPECT_NE(trace.find(std::string(R"("event":"message","text":")") + m.utf8 + "\""), std::string::npos);

  host::IndexedImage loop;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/loop.png", &loop), "");
  ASSERT_EQ(loop.width, 640);
  ASSERT_EQ(loop.height, 409);

  // The same text is drawn on this process's own machine, and its pixels of colour 220 say where
  // the dump must have that colour too.
  testing_support::RecordingHost host;
  testing_support::ResetMachine(&host);
  screen::Screen.DrawText(98, 300, 220, m.cp437);
  int plotted = 0;
  for (int y = 300; y <= 307; ++y) {
    for (int x = 103; x <= 217; ++x) {
      if (testing_support::PixelAt(x, y) != 220) continue;
      ++plotted;
      // The dump's pixels lie row by row, 640 to a row, so (103, 300) is index 192103.
      EXPECT_EQ(loop.pixels[y * 640 + x], 220) << x << "," << y;
    }
  }
  // The host is a local of this test and platform::pc outlives it, so the pointer is taken back
  // before returning.
  platform::pc.Attach(nullptr);
  // If nothing had been drawn, the loops above would compare no pixel and pass.
  EXPECT_GT(plotted, 100);
}

INSTANTIATE_TEST_SUITE_P(Keys, AttractLoopMessageRun,
                         ::testing::Values(MessageRun{"B", "Berausch dich am Leben.", "Berausch dich am Leben."},
                                           MessageRun{"S", "Nicht Nur f\x81r Erwaxene.",
                                                      "Nicht Nur f\xC3\xBCr Erwaxene."}));

// Unlike x, Ctrl+Break leaves neither a key event nor stage 15 in the trace, and ^C is printed in
// place of the credit; the exit is still recorded.
TEST(AttractLoopRun, CtrlBreakEndsWith255AndNoShutdown) {
  if (!HavePictures()) GTEST_SKIP() << "no bundled pictures";
  const std::string dir = MakeTempDir("break");
  const auto r = RunQuadshow(Args("@14+1:Ctrl+Break", dir));
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, "^C\n");
  EXPECT_EQ(LoopEvents(ReadFileText(dir + "/trace.jsonl")),
            (std::vector<std::string>{"stage 12", "counter 000", "stage 13", "stage 14", "counter 014",
                                      "exit 255"}));
}

}  // namespace
