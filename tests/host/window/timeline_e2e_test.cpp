// The timeline in the window for real: pause, step, step back and seek under Xvfb with xdotool, and a
// live run written with --save-keys and played again headless.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::XServer;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const std::string kQuadshow = std::string(QUADSHOW_BINARY_DIR) + "/quadshow";

bool HaveTools() {
  return testing_support::OnPath("Xvfb") && testing_support::OnPath("xdotool") &&
         testing_support::OnPath("import") && std::filesystem::exists(kPictures + "/nutz.los");
}

std::vector<std::string> Env(const XServer& x) { return {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"}; }

// The window's title once it matches `pattern` (within a few seconds), or the last one.
std::string TitleLike(const XServer& x, const std::string& id, const std::string& pattern) {
  std::string title;
  for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end;) {
    title = x.Run("xdotool getwindowname " + id);
    if (std::regex_search(title, std::regex(pattern))) break;
    std::this_thread::sleep_for(20ms);
  }
  return title;
}

long FrameOf(const std::string& title) {
  std::smatch m;
  return std::regex_search(title, m, std::regex("frame ([0-9]+)")) ? std::stol(m[1]) : -1;
}

// The bottom rows of the root window (the screen is the window's size), as RGB bytes.
std::string BottomRows(const XServer& x, const std::string& dir) {
  x.Run("import -window root -crop 320x10+0+190 -depth 8 rgb:" + dir + "/bar.rgb 2>/dev/null");
  return ReadFileText(dir + "/bar.rgb");
}

TEST(TimelineE2E, PauseHoldsAFrameStepAdvancesExactlyOneAndSeeksLandWherePaused) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("timeline-pause");
  XServer x("320x200x24");
  ASSERT_FALSE(x.display().empty());
  Child show;
  show.Start(kQuadshow,
             {"--frontend", "window", "--dir", kPictures, "--time", "12:00:00.00", "--seed", "7",
              "--scale", "1", "--no-aspect", "--keys", "", "--until", "120", "--start-at", "@14+10"},
             dir, Env(x), dir + "/out", dir + "/err");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
  const std::string live_bar = BottomRows(x, dir);
  x.Run("xdotool windowfocus --sync " + id + " key ctrl+p");
  const long paused = FrameOf(TitleLike(x, id, "paused"));
  ASSERT_GT(paused, 0) << ReadFileText(dir + "/err");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(FrameOf(TitleLike(x, id, "paused")), paused) << "a paused show stands still";
  EXPECT_NE(BottomRows(x, dir), live_bar) << "no timeline bar while paused";
  // The bar marks the pointer's column while the pointer is on it, and only then: a grey
  // line under a pointer elsewhere on the picture would read as a stage's mark.
  const auto pointer_columns = [&](const std::set<int>& expected) {
    std::set<int> columns;
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;) {
      const std::string rows = BottomRows(x, dir);
      columns.clear();
      for (size_t i = 0; i + 2 < rows.size(); i += 3) {
        if (rows.compare(i, 3, "\xA0\xA0\xA0") == 0) columns.insert(static_cast<int>(i / 3 % 320));
      }
      if (columns == expected) break;
      std::this_thread::sleep_for(20ms);
    }
    return columns;
  };
  x.Run("xdotool mousemove 160 100");
  EXPECT_EQ(pointer_columns({}), std::set<int>{}) << "the pointer over the picture's middle";
  x.Run("xdotool mousemove 100 196");
  EXPECT_EQ(pointer_columns({100}), std::set<int>{100}) << "the pointer on the bar";
  x.Run("xdotool mousemove 160 100");
  EXPECT_EQ(pointer_columns({}), std::set<int>{}) << "the pointer off the bar again";

  for (int step = 1; step <= 3; ++step) {
    x.Run("xdotool key ctrl+Right");
    const long now = FrameOf(TitleLike(x, id, "frame " + std::to_string(paused + step) + " "));
    EXPECT_EQ(now, paused + step) << "step " << step;
  }

  // One frame back while paused (the run made again up to there), then one ahead: the same
  // frame as before, to the pixel (below the display's lines, which say where it went).
  const std::string picture = x.Run("import -window root -crop 320x120+0+40 -depth 8 rgb:- 2>/dev/null");
  x.Run("xdotool key ctrl+Left");
  const long back = FrameOf(TitleLike(x, id, "frame " + std::to_string(paused + 2) + " "));
  EXPECT_EQ(back, paused + 2);
  x.Run("xdotool key ctrl+Right");
  EXPECT_EQ(FrameOf(TitleLike(x, id, "frame " + std::to_string(paused + 3) + " ")), paused + 3);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(x.Run("import -window root -crop 320x120+0+40 -depth 8 rgb:- 2>/dev/null") == picture)
      << "one frame back and one ahead shows the frame it left";

  x.Run("xdotool key ctrl+p");
  EXPECT_EQ(TitleLike(x, id, "^quadshow - F12: keys\n$"), "quadshow - F12: keys\n");
  // Playing, the pointer on the bar: the title names the time under it as the pointer's.
  x.Run("xdotool mousemove 100 196");
  EXPECT_TRUE(std::regex_search(TitleLike(x, id, "pointer"), std::regex("^quadshow: pointer [0-9]+\\.[0-9] s")));
  x.Run("xdotool mousemove 160 100");
  x.Run("xdotool key ctrl+p");
  EXPECT_GT(FrameOf(TitleLike(x, id, "paused")), back) << "resumed, it plays on";
  x.Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + id);
  EXPECT_EQ(show.Wait(10s), 255);
  EXPECT_EQ(ReadFileText(dir + "/out"), "");
}

// A person's run in the window, a message key typed and Escape, with a jump back in
// between: the run file written at its end plays the same run headless, to the trace.
TEST(TimelineE2E, ALiveRunSavedWithItsKeysReplaysToTheSameTrace) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("timeline-replay");
  XServer x("320x200x24");
  ASSERT_FALSE(x.display().empty());
  Child show;
  show.Start(kQuadshow,
             {"--frontend", "window", "--dir", kPictures, "--machine", "fast", "--scale", "1",
              "--until", "60", "--trace", "live.jsonl", "--save-keys", "run.keys"},
             dir, Env(x), dir + "/out", dir + "/err");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
  // The D in the first pass of the attract loop; back 5 s, the B and Escape come before it,
  // so the D, which lay ahead, never comes: the run went on differently from there.
  std::this_thread::sleep_for(8s);
  x.Run("xdotool windowfocus --sync " + id + " type D");
  std::this_thread::sleep_for(1s);
  x.Run("xdotool key ctrl+Left");
  std::this_thread::sleep_for(500ms);
  x.Run("xdotool type B");
  x.Run("xdotool key --delay 50 Escape");
  ASSERT_EQ(show.Wait(30s), 0) << ReadFileText(dir + "/err");
  EXPECT_EQ(ReadFileText(dir + "/out"), "\n  Grebenfloh 1996 - danke schoen!\n");

  const std::string run = ReadFileText(dir + "/run.keys");
  EXPECT_NE(run.find("\ntime "), std::string::npos) << run;
  EXPECT_NE(run.find("\nseed "), std::string::npos) << run;
  EXPECT_NE(run.find(":B\n"), std::string::npos) << run;
  EXPECT_NE(run.find(":Esc\n"), std::string::npos) << run;
  const auto replay = testing_support::RunQuadshow(
      {"--replay", "run.keys", "--frontend", "headless", "--trace", "replay.jsonl"}, dir);
  ASSERT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.out, "\n  Grebenfloh 1996 - danke schoen!\n");
  EXPECT_EQ(run.find(":D\n"), std::string::npos) << run;
  const std::string live = ReadFileText(dir + "/live.jsonl");
  EXPECT_NE(live.find("Berausch dich am Leben."), std::string::npos);
  EXPECT_EQ(live.find("Denken statt klatschen."), std::string::npos);
  EXPECT_EQ(ReadFileText(dir + "/replay.jsonl"), live);
}

double SecondsOf(const std::string& title) {
  std::smatch m;
  return std::regex_search(title, m, std::regex("at ([0-9.]+) s")) ? std::stod(m[1]) : -1;
}

// A paused window ends on SIGTERM, SIGINT and SIGHUP as a playing one does: status 255, the
// run file, the trace and the recordings finished, no temporary file left beside them.
TEST(TimelineE2E, APausedWindowEndsOnASignalWithEveryFileFinished) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string dir = MakeTempDir("timeline-signal");
    XServer x("320x200x24");
    ASSERT_FALSE(x.display().empty());
    Child show;
    show.Start(kQuadshow,
               {"--frontend", "window", "--dir", kPictures, "--scale", "1", "--no-aspect", "--keys", "",
                "--until", "120", "--save-keys", "p.keys", "--trace", "t.jsonl", "--record", "r.gif", "--audio",
                "a.wav"},
               dir, Env(x), dir + "/out", dir + "/err");
    const std::string id = x.WindowNamed("^quadshow");
    ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
    x.Run("xdotool windowfocus --sync " + id + " key ctrl+p");
    ASSERT_GT(FrameOf(TitleLike(x, id, "paused")), 0) << ReadFileText(dir + "/err");
    kill(show.pid(), sig);
    ASSERT_EQ(show.Wait(5s), 255) << ReadFileText(dir + "/err");
    EXPECT_NE(ReadFileText(dir + "/p.keys").find("\nuntil "), std::string::npos) << ReadFileText(dir + "/p.keys");
    const std::string trace = ReadFileText(dir + "/t.jsonl");
    EXPECT_NE(trace.find("\"event\":\"exit\",\"status\":255}\n", trace.size() > 64 ? trace.size() - 64 : 0),
              std::string::npos)
        << trace.substr(trace.size() > 200 ? trace.size() - 200 : 0);
    const std::string gif = ReadFileText(dir + "/r.gif");
    EXPECT_TRUE(gif.starts_with("GIF89a") && gif.ends_with(";")) << gif.size();
    EXPECT_TRUE(ReadFileText(dir + "/a.wav").starts_with("RIFF"));
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"a.wav", "err", "out", "p.keys", "r.gif", "t.jsonl"}));
  }
}

// A drag along the timeline bar that runs on past the window's edge goes to the bar's end,
// where the pointer left the picture: the bar ends 10 s or more ahead of the show.
TEST(TimelineE2E, ADragPastTheWindowsEdgeGoesToTheBarsEnd) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("timeline-drag");
  XServer x("640x400x24");
  ASSERT_FALSE(x.display().empty());
  Child show;
  show.Start(kQuadshow,
             {"--frontend", "window", "--dir", kPictures, "--time", "12:00:00.00", "--seed", "7", "--scale", "1",
              "--no-aspect", "--keys", "", "--until", "120", "--start-at", "@14+5"},
             dir, Env(x), dir + "/out", dir + "/err");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
  x.Run("xdotool windowmove " + id + " 100 100");
  std::this_thread::sleep_for(300ms);
  // On the bar, a third of the way along (about 6 s), then far to the right of the window.
  x.Run("xdotool mousemove 200 295 mousedown 1 mousemove 210 295 mousemove 630 295 mouseup 1");
  x.Run("xdotool windowfocus --sync " + id + " key ctrl+p");
  const double at = SecondsOf(TitleLike(x, id, "paused at"));
  EXPECT_GE(at, 17.0) << "the drag stopped where the pointer left the picture";
  x.Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + id);
  EXPECT_EQ(show.Wait(10s), 255);
}

// Twenty presses of Ctrl+Right 5 ms apart, all taken before the run has landed: the seeks
// merge into one, none lost, 100 s on.
TEST(TimelineE2E, QueuedSeeksLandWhereTheSumOfThePressesSays) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("timeline-merge");
  XServer x("320x200x24");
  ASSERT_FALSE(x.display().empty());
  Child show;
  const auto start = std::chrono::steady_clock::now();
  show.Start(kQuadshow,
             {"--frontend", "window", "--dir", kPictures, "--scale", "1", "--no-aspect", "--keys", "", "--until",
              "400"},
             dir, Env(x), dir + "/out", dir + "/err");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
  std::string presses;
  for (int i = 0; i < 20; ++i) presses += " ctrl+Right";
  x.Run("xdotool windowfocus --sync " + id + " key --delay 5" + presses);
  x.Run("xdotool key ctrl+p");
  const double at = SecondsOf(TitleLike(x, id, "paused at"));
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(at, 100.0);
  EXPECT_LE(at, 100.0 + wall + 0.5);
  x.Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + id);
  EXPECT_EQ(show.Wait(10s), 255);
}

// A seek back while recording makes the recording again from the start, which takes seconds
// here (a GIF at three times the size, 300 s of it): meanwhile the window says where it goes,
// and closing it ends the run at once with the recording finished.
TEST(TimelineE2E, ASeekBackWhileRecordingKeepsTheWindowAnswering) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("timeline-record-seek");
  XServer x("320x200x24");
  ASSERT_FALSE(x.display().empty());
  Child show;
  show.Start(kQuadshow,
             {"--frontend", "window", "--dir", kPictures, "--scale", "1", "--no-aspect", "--keys", "", "--until",
              "400", "--record", "r.gif", "--record-aspect", "square", "--record-scale", "3"},
             dir, Env(x), dir + "/out", dir + "/err");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
  std::string presses;
  for (int i = 0; i < 60; ++i) presses += " ctrl+Right";
  x.Run("xdotool windowfocus --sync " + id + " key --delay 5" + presses);
  std::string title;
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    title = TitleLike(x, id, "^quadshow - F12: keys\n$");
    if (title == "quadshow - F12: keys\n") break;
  }
  ASSERT_EQ(title, "quadshow - F12: keys\n") << "the seek ahead never landed";
  x.Run("xdotool key ctrl+Left");
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_NE(TitleLike(x, id, "seeking").find("seeking"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s) << "the window did not answer";
  const auto closed = std::chrono::steady_clock::now();
  x.Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + id);
  EXPECT_EQ(show.Wait(10s), 255) << ReadFileText(dir + "/err");
  EXPECT_LT(std::chrono::steady_clock::now() - closed, 1s) << "closing waited for the recording";
  const std::string gif = ReadFileText(dir + "/r.gif");
  EXPECT_TRUE(gif.starts_with("GIF89a") && gif.ends_with(";")) << gif.size();
}

}  // namespace
