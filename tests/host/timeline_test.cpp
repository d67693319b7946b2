// Seeks and replays: a run made again from its keys passes through exactly the frames and
// events of the first, wherever it is entered from.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>

#include "host/run/run_file.h"
#include "host/session.h"
#include "tests/support/test_machine.h"

namespace {

using platform::pc;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
constexpr uint64_t kSecond = 1000000000;

// A front end in miniature: it sees the frames a person would see (none while catching up),
// and acts at the first frame at or after each of its times.
class ScriptedSession : public host::Frontend {
 public:
  using Action = std::function<void(ScriptedSession&)>;
  explicit ScriptedSession(host::Options options) : session_(std::move(options), this) {}
  int Run() { return session_.Run(); }
  void PressKey(platform::Keystroke stroke) { session_.PressKey(stroke); }
  void SeekTo(uint64_t t_ns) { session_.SeekTo(t_ns); }
  host::RunFile RunSoFar() const { return session_.RunSoFar(); }
  int64_t StepStartNs(int step) const { return session_.StepStartNs(step); }

  void Frame(uint64_t t_ns, const platform::FrameSource* frame) override {
    if (session_.CatchingUp()) return;
    shown.push_back({t_ns, testing_support::FrameDigest(*frame)});
    if (end_at_next_frame) pc.End(255);
    while (!actions.empty() && actions.begin()->first <= t_ns) {
      const Action action = actions.begin()->second;
      actions.erase(actions.begin());
      action(*this);
    }
  }
  std::multimap<uint64_t, Action> actions;
  bool end_at_next_frame = false;
  std::vector<std::pair<uint64_t, uint64_t>> shown;  // frame time, digest

 private:
  host::Session session_;
};

host::Options BaseOptions(const std::string& keys) {
  host::Options o;
  o.dir = kPictures;
  o.time = platform::TimeOfDay{12, 0, 0, 0};
  o.seed = 7;
  o.open_slot = 1;
  o.keys = keys;
  return o;
}

ScriptedSession::Action Press(uint8_t code) {
  return [code](ScriptedSession& s) { s.PressKey({code, 0}); };
}
// Seeks, and ends the run at the frame it lands on.
ScriptedSession::Action SeekAndEnd(uint64_t t_ns) {
  return [t_ns](ScriptedSession& s) {
    s.end_at_next_frame = true;
    s.SeekTo(t_ns);
  };
}
ScriptedSession::Action End() {
  return [](ScriptedSession&) { pc.End(255); };
}

// The digest of the frame on the display at t_ns: the last one begun by then.
uint64_t FrameAt(const std::vector<std::pair<uint64_t, uint64_t>>& shown, uint64_t t_ns) {
  uint64_t digest = 0;
  for (const auto& [t, d] : shown) {
    if (t <= t_ns) digest = d;
  }
  return digest;
}

class TimelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPictures + "/nutz.los")) GTEST_SKIP() << "no bundled pictures";
  }
};

TEST_F(TimelineTest, ASeekLandsOnTheFrameAFreshRunShowsThere) {
  // The message key comes from the script, the D from the person, before the target; the
  // target lies in the second pass of the attract loop, with the D's message on screen.
  const std::string script = "@14+1:B";
  const uint64_t target = 15 * kSecond + 123456789;
  const uint64_t live_key = 8 * kSecond;

  ScriptedSession fresh(BaseOptions(script));
  fresh.actions.insert({live_key, Press('D')});
  fresh.actions.insert({target + kSecond, End()});
  ASSERT_EQ(fresh.Run(), 255);
  const uint64_t want = FrameAt(fresh.shown, target);
  ASSERT_NE(want, 0u);
  ASSERT_NE(want, FrameAt(fresh.shown, target - 3 * kSecond)) << "the target frame must tell";

  struct Case {
    const char* name;
    uint64_t seek_from_ns;
  };
  for (const Case& c : {Case{"back from after the target", 20 * kSecond},
                        Case{"forward from before it", 13 * kSecond}}) {
    ScriptedSession s(BaseOptions(script));
    s.actions.insert({live_key, Press('D')});
    s.actions.insert({c.seek_from_ns, SeekAndEnd(target)});
    EXPECT_EQ(s.Run(), 255) << c.name;
    ASSERT_FALSE(s.shown.empty());
    const auto [landed_t, landed] = s.shown.back();
    EXPECT_LE(landed_t, target) << c.name;
    EXPECT_GT(platform::Machine::FrameStartNs(pc.frame_index() + 1), target) << c.name;
    EXPECT_EQ(landed, want) << c.name;
  }

  // From the start: the D is part of the run only when it is on the timeline, so here the
  // fresh run to compare with has it in its script, at the frame where the person pressed it.
  uint64_t pressed_at = 0;
  for (const auto& [t, d] : fresh.shown) {
    if (t >= live_key) {
      pressed_at = t;
      break;
    }
  }
  host::Options from_start = BaseOptions(script + " " + host::FormatScriptTime({0, pressed_at}) + ":D");
  ScriptedSession s(from_start);
  s.actions.insert({0, SeekAndEnd(target)});
  EXPECT_EQ(s.Run(), 255);
  ASSERT_GE(s.shown.size(), 2u);
  EXPECT_EQ(s.shown.back().second, want) << "from the start";
  EXPECT_LE(s.shown.back().first, target);
}

TEST_F(TimelineTest, WhileRecordingTheFrontEndIsShownTheFramesItIsShownWithout) {
  // The recordings' composition is handed on to the front end: the same pictures, frame by
  // frame, as the machine's own composition gives it.
  const std::string dir = testing_support::MakeTempDir("timeline-recorded");
  ScriptedSession plain(BaseOptions("@14+1:Esc"));
  ASSERT_EQ(plain.Run(), 0);
  host::Options recording = BaseOptions("@14+1:Esc");
  recording.record = dir + "/frames";
  ScriptedSession recorded(recording);
  ASSERT_EQ(recorded.Run(), 0);
  ASSERT_GT(plain.shown.size(), 500u);
  EXPECT_EQ(recorded.shown, plain.shown);
}

TEST_F(TimelineTest, StartAtShowsNothingBeforeItsTimeAndTheSameFramesAfter) {
  ScriptedSession fresh(BaseOptions("@14+1:B @14+12:Esc"));
  ASSERT_EQ(fresh.Run(), 0);
  for (const host::ScriptTime& at : {host::ScriptTime{0, 9 * kSecond}, host::ScriptTime{14, 500000000}}) {
    host::Options o = BaseOptions("@14+1:B @14+12:Esc");
    o.start_at = at;
    ScriptedSession s(o);
    ASSERT_EQ(s.Run(), 0);
    ASSERT_FALSE(s.shown.empty());
    const uint64_t first = s.shown.front().first;
    const uint64_t want = at.step == 0 ? at.offset_ns : s.StepStartNs(at.step) + at.offset_ns;
    EXPECT_LE(first, want);
    EXPECT_GT(first + 15000000, want) << "the first frame shown is the one on screen then";
    const auto tail = std::vector<std::pair<uint64_t, uint64_t>>(
        std::find(fresh.shown.begin(), fresh.shown.end(), s.shown.front()), fresh.shown.end());
    EXPECT_EQ(s.shown, tail);
  }
}

TEST_F(TimelineTest, KeysPressedLiveAreSavedAndTheReplayGivesTheSameTrace) {
  const std::string dir = MakeTempDir("replay");
  host::Options o = BaseOptions("");
  o.time.reset();  // the host's clock: the run file must hold the time actually used
  o.seed.reset();
  o.open_slot = 0;
  o.trace = dir + "/live.jsonl";
  o.save_keys = dir + "/run.keys";
  {
    ScriptedSession live(o);
    // A message key, then F8 (handled twice: as 0, then as "B"), then a seek back over the
    // F8 and a new key there, which drops the F8: the run goes on differently from there.
    live.actions.insert({4 * kSecond, Press('B')});
    live.actions.insert({13 * kSecond, [](ScriptedSession& s) { s.PressKey({0, 0x42}); }});
    live.actions.insert({14 * kSecond, [](ScriptedSession& s) {
                           s.actions.insert({12 * kSecond + 500000000, Press('g')});
                           s.SeekTo(12 * kSecond);
                         }});
    live.actions.insert({30 * kSecond, Press(0x1B)});
    ASSERT_EQ(live.Run(), 0);
  }
  const std::string run_file = ReadFileText(dir + "/run.keys");
  EXPECT_NE(run_file.find("\ntime "), std::string::npos) << run_file;
  EXPECT_NE(run_file.find("\nseed "), std::string::npos) << run_file;
  EXPECT_EQ(run_file.find(":F8"), std::string::npos) << run_file;
  EXPECT_NE(run_file.find(":g\n"), std::string::npos) << run_file;
  const auto r = testing_support::RunQuadshow(
      {"--replay", dir + "/run.keys", "--frontend", "headless", "--trace", dir + "/replay.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n  Grebenfloh 1996 - danke schoen!\n");
  const std::string trace = ReadFileText(dir + "/live.jsonl");
  EXPECT_NE(trace.find("\"text\":\"gel\""), std::string::npos);
  EXPECT_EQ(ReadFileText(dir + "/replay.jsonl"), trace);
}

// Keys of one time reach the keyboard in the order written, wherever they stand in the
// script, and in that order again when the run is made again for a seek back. Of two message
// keys in one burst the last decides, so the order shows on the screen.
TEST_F(TimelineTest, KeysOfOneTimeComeInTheOrderWrittenAlsoAfterASeekBack) {
  const std::string dir = MakeTempDir("burst-order");
  host::Options o = BaseOptions("20:B 21:Esc 19:m 20:D");
  o.trace = dir + "/fresh.jsonl";
  ScriptedSession fresh(o);
  ASSERT_EQ(fresh.Run(), 0);
  const std::string trace = ReadFileText(dir + "/fresh.jsonl");
  const size_t m = trace.find("\"code\":109"), b = trace.find("\"code\":66"), d = trace.find("\"code\":68");
  ASSERT_NE(d, std::string::npos) << trace;
  EXPECT_LT(m, b);
  EXPECT_LT(b, d);

  o.trace = dir + "/again.jsonl";
  ScriptedSession again(o);
  again.actions.insert({19 * kSecond + 500000000, [](ScriptedSession& s) { s.SeekTo(5 * kSecond); }});
  ASSERT_EQ(again.Run(), 0);
  EXPECT_EQ(ReadFileText(dir + "/again.jsonl"), trace);
  EXPECT_EQ(FrameAt(again.shown, 25 * kSecond), FrameAt(fresh.shown, 25 * kSecond));
}

TEST_F(TimelineTest, TheRunSoFarHoldsTheKeysAheadOfASeekBackAndTheScriptsKeysToCome) {
  // Taken after a seek back from 16 s to 10 s: the live D at 13 s lies ahead of the run, the
  // script's Esc at 27.6 s has not come; both belong to the run, which goes on to take them.
  const std::string dir = MakeTempDir("so_far");
  host::Options o = BaseOptions("@14+25:Esc");
  o.trace = dir + "/live.jsonl";
  host::RunFile so_far;
  {
    ScriptedSession live(o);
    live.actions.insert({4 * kSecond, Press('B')});
    live.actions.insert({13 * kSecond, Press('D')});
    live.actions.insert({16 * kSecond, [&so_far](ScriptedSession& s) {
                           s.actions.insert({10 * kSecond + 50000000, [&so_far](ScriptedSession& again) {
                                               so_far = again.RunSoFar();
                                             }});
                           s.SeekTo(10 * kSecond);
                         }});
    ASSERT_EQ(live.Run(), 0);
  }
  EXPECT_EQ(std::count(so_far.keys.begin(), so_far.keys.end(), ':'), 3) << so_far.keys;
  EXPECT_LT(so_far.keys.find(":B "), so_far.keys.find(":D @14+25:Esc")) << so_far.keys;
  EXPECT_EQ(so_far.seed, 7u);
  EXPECT_EQ(so_far.open_slot, 1);
  testing_support::WriteFileBytes(dir + "/run.keys", host::FormatRunFile(so_far));
  const auto r = testing_support::RunQuadshow(
      {"--replay", dir + "/run.keys", "--frontend", "headless", "--trace", dir + "/replay.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string trace = ReadFileText(dir + "/live.jsonl");
  EXPECT_NE(trace.find("\"code\":68"), std::string::npos) << "the D reached the show";
  EXPECT_EQ(ReadFileText(dir + "/replay.jsonl"), trace);
}

}  // namespace

namespace {

TEST_F(TimelineTest, AKeyPressedIsInTheRunSoFarAtOnceAndStaysThroughASeekBack) {
  // A key reaches the keyboard only when the machine goes on after the frame call it was
  // pressed in; the run so far holds it from the press (a link made then plays it). One
  // pressed in the frame call that seeks back (typed while paused) stays the run's.
  const std::string dir = MakeTempDir("pressed");
  host::Options o = BaseOptions("@14+25:Esc");
  o.trace = dir + "/live.jsonl";
  std::vector<std::string> so_far;
  auto note = [&so_far](ScriptedSession& s) { so_far.push_back(s.RunSoFar().keys); };
  {
    ScriptedSession live(o);
    live.actions.insert({4 * kSecond, Press('B')});
    live.actions.insert({4 * kSecond, note});
    live.actions.insert({5 * kSecond, Press('m')});
    live.actions.insert({5 * kSecond, note});
    live.actions.insert({6 * kSecond, Press('D')});
    live.actions.insert({6 * kSecond, [&note](ScriptedSession& s) {
                           s.actions.insert({3 * kSecond, note});
                           s.SeekTo(2 * kSecond);
                         }});
    ASSERT_EQ(live.Run(), 0);
  }
  // The keys' names, in order.
  auto names = [](const std::string& keys) {
    std::vector<std::string> out;
    for (size_t at = keys.find(':'); at != std::string::npos; at = keys.find(':', at + 1)) {
      out.push_back(keys.substr(at + 1, keys.find(' ', at) - at - 1));
    }
    return out;
  };
  ASSERT_EQ(so_far.size(), 3u);
  EXPECT_EQ(names(so_far[0]), (std::vector<std::string>{"B", "Esc"})) << so_far[0];
  EXPECT_EQ(names(so_far[1]), (std::vector<std::string>{"B", "m", "Esc"})) << so_far[1];
  EXPECT_EQ(names(so_far[2]), (std::vector<std::string>{"B", "m", "D", "Esc"})) << so_far[2];
  EXPECT_NE(ReadFileText(dir + "/live.jsonl").find("\"code\":68"), std::string::npos) << "the D reached the show";
}

TEST_F(TimelineTest, OptionsBesideAReplayWinAndBadRunFilesAreBadOptions) {
  const std::string dir = MakeTempDir("beside");
  testing_support::WriteFileBytes(dir + "/run.keys",
                                  "time 12:00:00.00\nseed 7\nmachine 486\ndir " + kPictures +
                                      "\nopen 2\nkeys @14+1:B\nkeys @14+2:Esc\n");
  const auto fast = testing_support::RunQuadshow(
      {"--replay", "run.keys", "--machine", "fast", "--close", "3", "--trace", "t.jsonl"}, dir);
  ASSERT_EQ(fast.status, 0) << fast.err;
  const std::string trace = ReadFileText(dir + "/t.jsonl");
  EXPECT_NE(trace.find("\"open\",\"slot\":2"), std::string::npos) << "from the file";
  EXPECT_NE(trace.find("\"close\",\"slot\":3"), std::string::npos) << "from the command line";
  EXPECT_NE(trace.find("Berausch dich am Leben."), std::string::npos) << "the file's keys";
  // On the fast machine the whole show takes some 10.5 s, on the 486 some 12 s.
  EXPECT_NE(trace.find("{\"t\":10."), std::string::npos);
  EXPECT_EQ(trace.find("{\"t\":12."), std::string::npos);

  testing_support::WriteFileBytes(dir + "/bad.keys", "time 12:00:00.00\nkeys @14+1:Nope\n");
  struct Bad {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Bad& b : {Bad{{"--replay", "missing.keys"}, "missing.keys: No such file"},
                       Bad{{"--replay", "bad.keys"}, "bad.keys: line 2: item 1"},
                       Bad{{"--replay", "."}, "--replay"}, Bad{{"--start-at", "@20"}, "--start-at"},
                       Bad{{"--start-at", "soon"}, "--start-at"}}) {
    const auto r = testing_support::RunQuadshow(b.args, dir);
    EXPECT_EQ(r.status, 64) << b.args[1];
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

}  // namespace
