// The live player's commands on a real run, on a clock the test moves: frame back and
// ahead, the stages, the speed. Whatever the person does with them, the run stays the run.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>

#include "host/live_player.h"
#include "host/realtime/live_sound.h"
#include "host/session.h"
#include "platform/machine.h"
#include "tests/support/speaker_timing.h"
#include "tests/support/test_machine.h"

namespace {

using host::Command;
using platform::pc;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
constexpr uint64_t kSecond = 1'000'000'000;

class SilentOutput : public host::SpeakerOutput {
 public:
  void Restart(uint64_t, platform::SpeakerState) override {}
  void Change(uint64_t, platform::SpeakerState) override {}
  void Flush(uint64_t) override {}
  void SetSpeed(int quarters) override { speeds.push_back(quarters); }
  void SetMuted(bool) override {}
  void Ended(uint64_t) override {}
  void Close() override {}
  std::vector<int> speeds;
};

struct Shown {
  uint64_t t_ns;
  uint64_t digest;
  uint64_t wall_ns;
};

// A live front end in miniature, as the window is: the player does its commands at frame
// calls; while paused, each look takes the next of `paused_commands` (none left: the run ends).
class PlayerFront : public host::Frontend {
 public:
  explicit PlayerFront(host::Options options) : session_(std::move(options), this) {}
  int Run() { return session_.Run(); }

  void WentLive(uint64_t t_ns) override { player_.WentLive(t_ns); }
  void Event(const platform::Event& event) override { player_.Event(event); }
  void RunAgain() override { player_.RunAgain(); }
  void Frame(uint64_t t_ns, const platform::FrameSource* frame) override {
    if (!player_.Reached(t_ns)) return;
    sound_.pacer().WaitUntil(t_ns);
    shown.push_back({t_ns, testing_support::FrameDigest(*frame), clock_.now});
    bool done = false;
    while (!at.empty() && at.begin()->first <= t_ns) {
      const Command command = at.begin()->second;
      at.erase(at.begin());
      player_.Do(command, &display);
      done = true;
    }
    if (done) said.push_back(display.Lines(host::WallClock::System().NowNs()));
    const bool onward = player_.Seek(nullptr);
    if (!player_.paused()) return;
    player_.WhilePaused(t_ns, onward, nullptr, [this] {
      if (paused_commands.empty()) pc.End(255);
      const Command command = paused_commands.front();
      paused_commands.pop_front();
      player_.Do(command, nullptr);
    });
  }

  std::multimap<uint64_t, Command> at;  // commands at the first live frame at or after a time
  host::OnScreenDisplay display;
  std::vector<std::vector<std::string>> said;  // the display's lines after each frame's commands
  std::deque<Command> paused_commands;
  std::vector<Shown> shown;
  testing_support::ManualClock clock_{5 * kSecond};
  SilentOutput output_;

 private:
  host::LiveSound sound_{clock_, output_};
  host::LivePlayer player_{session_, sound_, false};
  host::Session session_;

 public:
  const host::LivePlayer& player() const { return player_; }
};

// Records the stage marks of a run, as the timeline bar knows them.
class MarksFront : public host::Frontend {
 public:
  void Frame(uint64_t t_ns, const platform::FrameSource*) override { marks.Reached(t_ns); }
  void Event(const platform::Event& event) override { marks.OnEvent(event); }
  bool WantsPictures() const override { return false; }
  host::StageMarks marks;
};

host::Options RunOptions(const std::string& dir, const std::string& name, uint64_t until_ns) {
  host::Options o;
  o.dir = kPictures;
  o.time = platform::TimeOfDay{12, 0, 0, 0};
  o.seed = 7;
  o.open_slot = 1;
  o.keys = "";
  if (until_ns != 0) o.until_ns = until_ns;
  o.trace = dir + "/" + name + ".jsonl";
  return o;
}

uint64_t FrameIndex(uint64_t t_ns) {
  uint64_t i = 0;
  while (platform::Machine::FrameStartNs(i + 1) <= t_ns) ++i;
  return i;
}

// The first frame begun at or after t_ns.
uint64_t FrameFrom(uint64_t t_ns) {
  uint64_t i = 0;
  while (platform::Machine::FrameStartNs(i) < t_ns) ++i;
  return platform::Machine::FrameStartNs(i);
}

class LivePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kPictures + "/nutz.los")) GTEST_SKIP() << "no bundled pictures";
    dir_ = MakeTempDir("live-player");
  }
  std::string dir_;
};

TEST_F(LivePlayerTest, OneFrameBackThenOneAheadShowsTheSameFrameAndLeavesTheTrace) {
  PlayerFront front(RunOptions(dir_, "stepped", 0));
  // Within the opening transition, where every frame differs from the one before.
  front.at.insert({2500 * kSecond / 1000, Command::kPause});
  front.paused_commands = {Command::kAhead, Command::kAhead, Command::kBack, Command::kBack, Command::kAhead};
  EXPECT_EQ(front.Run(), 255);
  // The paused frame, two steps on, two back (each a run made again) and one on again.
  ASSERT_GE(front.shown.size(), 6u);
  const std::vector<Shown> last(front.shown.end() - 6, front.shown.end());
  const uint64_t paused = FrameIndex(last[0].t_ns);
  const uint64_t frames[] = {paused, paused + 1, paused + 2, paused + 1, paused, paused + 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(last[i].t_ns, platform::Machine::FrameStartNs(frames[i])) << i;
  EXPECT_EQ(last[3].digest, last[1].digest);
  EXPECT_EQ(last[5].digest, last[1].digest) << "back and ahead again is the frame it left";
  EXPECT_EQ(last[4].digest, last[0].digest);
  EXPECT_NE(last[1].digest, last[0].digest) << "the frames must tell";

  // The run that went back and forth, cut where it ended, is the run that never did.
  const uint64_t end_ns = front.player().frame_ns();
  host::Session plain(RunOptions(dir_, "plain", end_ns + 1));
  plain.Run();
  std::string stepped = ReadFileText(dir_ + "/stepped.jsonl");
  std::string want = ReadFileText(dir_ + "/plain.jsonl");
  // Both end with their exit line; the rest is the same, event for event.
  stepped.erase(stepped.rfind("{\"t\""));
  want.erase(want.rfind("{\"t\""));
  EXPECT_EQ(stepped, want);
}

TEST_F(LivePlayerTest, TheStagesAheadAreFoundOnTheWayAndTheOnesBehindAreKnown) {
  MarksFront reference;
  host::Session fresh(RunOptions(dir_, "fresh", 40 * kSecond), &reference);
  fresh.Run();
  const std::vector<host::StageMark>& marks = reference.marks.marks();
  ASSERT_GE(marks.size(), 7u);

  PlayerFront front(RunOptions(dir_, "stages", 0));
  front.at.insert({kSecond / 2, Command::kPause});
  // Three stages ahead, each found on the way; then back to where the second began (the
  // third just begun), and back once more from within the first second of the stage.
  front.paused_commands = {Command::kNextStage,     Command::kNextStage, Command::kNextStage,
                           Command::kPreviousStage, Command::kPreviousStage};
  EXPECT_EQ(front.Run(), 255);
  // The landing frames, the last five shown.
  ASSERT_GE(front.shown.size(), 6u);
  std::vector<uint64_t> landed;
  for (size_t i = front.shown.size() - 5; i < front.shown.size(); ++i) landed.push_back(front.shown[i].t_ns);
  size_t first = 0;
  while (marks[first].t_ns <= front.shown[front.shown.size() - 6].t_ns) ++first;
  EXPECT_EQ(landed[0], FrameFrom(marks[first].t_ns));
  EXPECT_EQ(landed[1], FrameFrom(marks[first + 1].t_ns));
  EXPECT_EQ(landed[2], FrameFrom(marks[first + 2].t_ns));
  EXPECT_EQ(landed[3], FrameFrom(marks[first + 1].t_ns));
  EXPECT_EQ(landed[4], FrameFrom(marks[first].t_ns));
}

TEST_F(LivePlayerTest, AtAnySpeedTheRunIsTheRunAndTheClockFollowsTheSpeed) {
  PlayerFront front(RunOptions(dir_, "speeds", 30 * kSecond));
  front.at.insert({2 * kSecond, Command::kFaster});
  front.at.insert({10 * kSecond, Command::kSlower});
  front.at.insert({10 * kSecond, Command::kSlower});
  front.at.insert({14 * kSecond, Command::kSlower});
  front.at.insert({18 * kSecond, Command::kNormalSpeed});
  front.at.insert({22 * kSecond, Command::kFaster});
  front.at.insert({22 * kSecond, Command::kFaster});
  front.at.insert({22 * kSecond, Command::kFaster});  // 4x is the fastest
  front.Run();
  EXPECT_EQ(front.output_.speeds, (std::vector<int>{8, 2, 1, 4, 16}));
  // The show's own speed is said when it is reached, and taken away when passed on the way
  // (2x to 1/2x); another speed is the held line's, which the front end's FollowRun sets.
  using Lines = std::vector<std::string>;
  EXPECT_EQ(front.said, (std::vector<Lines>{{}, {}, {}, {"Speed 1x"}, {}}));

  host::Session plain(RunOptions(dir_, "plain", 30 * kSecond));
  plain.Run();
  EXPECT_EQ(ReadFileText(dir_ + "/speeds.jsonl"), ReadFileText(dir_ + "/plain.jsonl"));

  // The wall clock over a stretch of each speed: virtual time over wall time.
  struct Stretch {
    uint64_t from_ns, to_ns;
    double speed;
  };
  for (const Stretch& s : {Stretch{4 * kSecond, 9 * kSecond, 2.0}, Stretch{11 * kSecond, 13 * kSecond, 0.5},
                           Stretch{15 * kSecond, 17 * kSecond, 0.25}, Stretch{19 * kSecond, 21 * kSecond, 1.0},
                           Stretch{23 * kSecond, 29 * kSecond, 4.0}}) {
    const Shown* a = nullptr;
    const Shown* b = nullptr;
    for (const Shown& f : front.shown) {
      if (a == nullptr && f.t_ns >= s.from_ns) a = &f;
      if (f.t_ns <= s.to_ns) b = &f;
    }
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_NEAR(static_cast<double>(b->t_ns - a->t_ns) / static_cast<double>(b->wall_ns - a->wall_ns), s.speed,
                s.speed * 1e-6)
        << "from " << s.from_ns / kSecond << " s";
  }
}

}  // namespace
