// The terminal front end for real, in tmux panes: the pictures in their colours, the sound
// through SDL's disk audio driver, keys, a resize, signals, and the terminal given back as
// it was each time.
#include <gtest/gtest.h>

#include <regex>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/host/terminal/tmux_pane.h"
#include "tests/support/speaker_sound.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Box;
using testing_support::CellBrightness;
using testing_support::CellDifference;
using testing_support::ColouredBox;
using testing_support::Image;
using testing_support::ParseCapture;
using testing_support::ReadFileText;
using testing_support::TmuxPane;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const std::string kQuadshow = std::string(QUADSHOW_BINARY_DIR) + "/quadshow";
const std::string kRun = "--machine fast --time 12:00:00.00 --seed 1 --open 2";

// A shell script that notes the terminal's modes, runs quadshow (program) with args in dir,
// its standard error into dir/err, notes its status and the modes again, and stays so that
// the pane can be read; as an interactive shell, it outlives a Ctrl+C typed. The sound goes
// nowhere unless env says otherwise.
std::string Script(const std::string& dir, const std::string& env, const std::string& args,
                   const std::string& program = kQuadshow) {
  const std::string path = dir + "/run.sh";
  testing_support::WriteFileBytes(
      path, "trap : INT\nunset DISPLAY WAYLAND_DISPLAY COLORTERM\nexport LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy " + env +
                "\nulimit -c 0\nstty -a > " + dir + "/before\n" + program + " " + args + " 2> " + dir +
                "/err\nstatus=$?\nstty -a > " + dir +
                "/after\necho $status > " + dir + "/status.new && mv " + dir + "/status.new " + dir +
                "/status\nexec sleep 600\n");
  return "sh " + path;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string Status(const std::string& dir) {
  const std::string s = ReadFileText(dir + "/status");
  return s.empty() ? s : s.substr(0, s.find('\n'));
}

bool Ended(const std::string& dir) { return std::filesystem::exists(dir + "/status"); }

// The picture the show puts first and the one the attract loop runs on, each drawn in its
// palette ("nutz.los" carries the palette of "wirkungs.los", which is in force then).
struct References {
  Image schutz, nutz;
};
const References& Pictures() {
  static const References refs = [] {
    References r;
    const std::string dir = testing_support::MakeTempDir("references");
    for (const char* name : {"schutz", "nutz"}) {
      testing_support::RunProgram("tools/lostool/lostool", {"render", kPictures + "/" + name + ".los", "-o",
                                                            dir + "/" + name + ".png"});
    }
    r.schutz = testing_support::Crop(testing_support::ReadPng(dir + "/schutz.png"), 0, 0, 320, 200);
    r.nutz = testing_support::Crop(testing_support::ReadPng(dir + "/nutz.png"), 0, 0, 320, 200);
    return r;
  }();
  return refs;
}

// Waits for the first picture that is not black; the time it appeared.
std::chrono::steady_clock::time_point WaitForPicture(const TmuxPane& pane) {
  const bool shown = WaitFor(
      [&] {
        const auto cells = ParseCapture(pane.Capture(true));
        return CellBrightness(cells, ColouredBox(cells)) > 30;
      },
      10s);
  EXPECT_TRUE(shown) << pane.Capture(false);
  return std::chrono::steady_clock::now();
}

// The pane shows the picture of the 4:3 shape for its size, matching want far better than
// other. The median cell is compared: the attract loop's animation covers a third of it.
void ExpectPicture(const TmuxPane& pane, const Box& expected, const Image& want, const Image& other,
                   double limit, const char* what) {
  const auto cells = ParseCapture(pane.Capture(true));
  const Box box = ColouredBox(cells);
  EXPECT_EQ(box.x, expected.x) << what;
  EXPECT_EQ(box.y, expected.y) << what;
  EXPECT_EQ(box.cols, expected.cols) << what;
  EXPECT_EQ(box.rows, expected.rows) << what;
  const double right = CellDifference(cells, box, want), wrong = CellDifference(cells, box, other);
  EXPECT_LT(right, limit) << what;
  EXPECT_LT(right * 3, wrong) << what << ": the picture is not told from the other one";
}

// stty -a after the run as before it (the first line holds the size, which a resize changes).
void ExpectModesRestored(const std::string& dir, bool same_size = true) {
  std::string before = ReadFileText(dir + "/before"), after = ReadFileText(dir + "/after");
  ASSERT_FALSE(before.empty());
  if (!same_size) {
    before.erase(0, before.find('\n'));
    after.erase(0, after.find('\n'));
  }
  EXPECT_EQ(after, before);
}

class TerminalEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "no tmux (tools/setup.sh installs it)";
    if (!std::filesystem::exists(kPictures + "/nutz.los")) GTEST_SKIP() << "no bundled pictures";
  }
};

TEST_F(TerminalEndToEnd, PlaysInTruecolorAndEndsWithTheCreditLineOnTheNormalScreen) {
  const std::string dir = testing_support::MakeTempDir("tmux-120x40");
  // No --frontend: with standard input and output a terminal and no display, auto picks the terminal.
  TmuxPane pane(120, 40, Script(dir, "COLORTERM=truecolor SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + dir + "/sound.raw",
                                "--dir " + kPictures + " " + kRun + " --until 60 --speaker-filter off --trace " + dir +
                                    "/trace.jsonl"));
  const std::string title = pane.Title();
  const auto shown = WaitForPicture(pane);
  // What quadshow asks the terminal leaves the pane as it was (tmux takes kitty's query for a title).
  EXPECT_EQ(pane.Title(), title);
  // The first pause lasts 0.8 s; cells twice as tall as wide give 107 x 40.
  std::this_thread::sleep_until(shown + 250ms);
  ExpectPicture(pane, {6, 0, 107, 40}, Pictures().schutz, Pictures().nutz, 6, "first pause");
  std::this_thread::sleep_until(shown + 2800ms);  // the attract loop begins at 1.65 s
  ExpectPicture(pane, {6, 0, 107, 40}, Pictures().nutz, Pictures().schutz, 8, "attract loop");
  pane.SendKeys({"B", "Escape"});  // a key of the table, then one that ends the show
  ASSERT_TRUE(WaitFor([&] { return Ended(dir); }, 30s)) << pane.Capture(false);
  EXPECT_EQ(Status(dir), "0");
  const std::string screen = pane.Capture(false);
  EXPECT_EQ(screen.substr(0, screen.find_last_not_of('\n') + 1), "\n  Grebenfloh 1996 - danke schoen!");
  EXPECT_FALSE(pane.AlternateScreen());
  ExpectModesRestored(dir);
  // The attract loop's pass sounded its 20 tone changes, as the trace has them, and nothing
  // else (the unfiltered square wave, whose levels the check follows).
  const std::vector<testing_support::Tone> tones = testing_support::TracedTones(ReadFileText(dir + "/trace.jsonl"));
  EXPECT_EQ(tones.size(), 20u);
  testing_support::ExpectTonesInSound(ReadFileText(dir + "/sound.raw"), tones);
}

// The first line of the pane, where the terminal's own status stands over the picture.
std::string FirstLine(const TmuxPane& pane) {
  const std::string screen = pane.Capture(false);
  return screen.substr(0, screen.find('\n'));
}

// The time and frame of a "paused at T s, frame N" first line, once one shows that is not
// `after` (a line the pane showed before).
std::pair<double, long> PausedAt(const TmuxPane& pane, const std::string& after = "") {
  std::smatch m;
  const std::regex paused("paused at ([0-9.]+) s, frame ([0-9]+)");
  std::string line;
  WaitFor([&] {
    line = FirstLine(pane);
    return line != after && std::regex_search(line, m, paused);
  }, 10s);
  if (!std::regex_search(line, m, paused)) return {-1, -1};
  return {std::stod(m[1]), std::stol(m[2])};
}

// The prefix Ctrl+] takes the terminal's own commands, which the show never sees: it pauses
// (the frame stands), steps one frame, seeks 5 s either way; the first line says so. A show
// that ends on its own holds its text screen until a key, then ends with 0.
TEST_F(TerminalEndToEnd, ThePrefixPausesStepsAndSeeksAndTheEndHoldsTheTextScreen) {
  const std::string dir = testing_support::MakeTempDir("tmux-prefix");
  TmuxPane pane(100, 30, Script(dir, "", "--frontend terminal --mute --dir " + kPictures + " " + kRun));
  ASSERT_TRUE(WaitFor([&] { return FirstLine(pane).find("quadshow - Ctrl+] h: keys") != std::string::npos; }, 10s))
      << pane.Capture(false);
  std::this_thread::sleep_for(2500ms);  // into the attract loop
  pane.SendKeys({"C-]", "p"});
  const auto [t, frame] = PausedAt(pane);
  ASSERT_GT(frame, 0) << pane.Capture(false);
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(PausedAt(pane).second, frame) << "a paused show stands still";
  // The step's key held: the terminal repeats it without the prefix, and each repeat steps
  // again, none of them a key of the show (which would end it).
  pane.SendKeys({"C-]", ".", ".", "."});
  ASSERT_TRUE(WaitFor([&, frame = frame] { return PausedAt(pane).second == frame + 3; }, 5s)) << pane.Capture(false);
  const auto stepped = PausedAt(pane);
  pane.SendKeys({"C-]", "Right"});
  const auto ahead = PausedAt(pane, FirstLine(pane));
  EXPECT_NEAR(ahead.first - stepped.first, 5.0, 0.02);
  pane.SendKeys({"C-]", "Left"});
  const auto back = PausedAt(pane, FirstLine(pane));
  EXPECT_NEAR(ahead.first - back.first, 5.0, 0.02);
  pane.SendKeys({"C-]", "p"});
  EXPECT_TRUE(WaitFor([&] { return FirstLine(pane).find("paused") == std::string::npos; }, 5s));

  pane.SendKeys({"Escape"});  // read at the end of the pass; the closing transition follows
  ASSERT_TRUE(WaitFor([&] { return pane.Capture(false).find("Grebenfloh") != std::string::npos; }, 30s))
      << pane.Capture(false);
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(Ended(dir)) << "the text screen is held";
  EXPECT_TRUE(pane.AlternateScreen());
  // The text screen, and below its 25 rows the note that a key closes it.
  const std::string text = pane.Capture(false);
  EXPECT_EQ(text.substr(0, text.find_last_not_of('\n') + 1),
            "\n  Grebenfloh 1996 - danke schoen!" + std::string(24, '\n') + " any key to close");
  // The terminal's own keys that work there close nothing: the help on, telling those keys
  // alone, and off again; the others (a pause) do nothing.
  pane.SendKeys({"C-]", "h"});
  EXPECT_TRUE(WaitFor([&] { return pane.Capture(false).find("this help, on and off") != std::string::npos; }, 3s))
      << pane.Capture(false);
  const std::string held_help = pane.Capture(false);
  EXPECT_NE(held_help.find("Ctrl+] s "), std::string::npos) << held_help;
  EXPECT_EQ(held_help.find("Ctrl+] p "), std::string::npos) << held_help;
  EXPECT_EQ(held_help.find("Ctrl+] PgDn "), std::string::npos) << held_help;
  pane.SendKeys({"C-]", "p"});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(pane.Capture(false).find("paused"), std::string::npos);
  pane.SendKeys({"C-]", "h"});
  EXPECT_TRUE(WaitFor([&] { return pane.Capture(false).find("Grebenfloh") != std::string::npos; }, 3s))
      << pane.Capture(false);
  EXPECT_FALSE(Ended(dir));
  pane.SendKeys({"x"});
  ASSERT_TRUE(WaitFor([&] { return Ended(dir); }, 5s));
  EXPECT_EQ(Status(dir), "0");
  EXPECT_FALSE(pane.AlternateScreen());
  ExpectModesRestored(dir);
}

// The lines the dynamic loader wrote for the runs of a folder (LD_DEBUG=files): which
// libraries and modules they loaded.
std::string LoaderLog(const std::string& dir) {
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("ld.")) log += ReadFileText(entry.path().string());
  }
  return log;
}

// A muted run stays silent and loads no window module; a run that can have no sound says why
// in one line and plays on; a headless run that writes no picture loads neither module, nor
// libchafa, libpng or giflib.
TEST_F(TerminalEndToEnd, WithoutSoundItSaysWhyOnceAndMutedOrHeadlessLoadsNoModule) {
  const std::string alone = testing_support::MakeTempDir("no-module");
  std::filesystem::copy_file(kQuadshow, alone + "/quadshow");  // no window module beside it
  std::filesystem::copy_file(std::string(QUADSHOW_BINARY_DIR) + "/quadshow-terminal.so", alone + "/quadshow-terminal.so");
  const struct {
    const char* what;
    std::string env, args, program;
    std::string err;  // the start of standard error, "" for nothing at all
  } cases[] = {
      {"muted", "", "--mute --keys @14+1:Esc", kQuadshow, ""},
      {"no such audio driver", "SDL_AUDIODRIVER=nosuchdriver", "--until 1", kQuadshow, "quadshow: no sound: "},
      {"no module", "", "--until 1", alone + "/quadshow",
       "quadshow: no sound: the window module quadshow-window.so is not installed"},
  };
  struct Run {
    std::string dir;
    std::unique_ptr<TmuxPane> pane;
  };
  std::vector<Run> runs;
  for (const auto& c : cases) {
    Run run;
    run.dir = testing_support::MakeTempDir("sound");
    const std::string env = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + run.dir + "/sound.raw LD_DEBUG=files " +
                            "LD_DEBUG_OUTPUT=" + run.dir + "/ld " + c.env;
    run.pane = std::make_unique<TmuxPane>(
        80, 25, Script(run.dir, env, "--frontend terminal --dir " + kPictures + " " + kRun + " --trace " + run.dir +
                                         "/trace.jsonl " + c.args, c.program));
    runs.push_back(std::move(run));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const Run& run = runs[i];
    ASSERT_TRUE(WaitFor([&] { return Ended(run.dir); }, 30s)) << run.pane->Capture(false);
    const std::string status = Status(run.dir);
    EXPECT_EQ(status, cases[i].args.starts_with("--until") ? "255" : "0");
    const std::string err = ReadFileText(run.dir + "/err");
    if (cases[i].err.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(err.starts_with(cases[i].err)) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    ExpectModesRestored(run.dir);
  }
  // The muted run went through the pass's tones without a sound or the module.
  EXPECT_EQ(testing_support::TracedTones(ReadFileText(runs[0].dir + "/trace.jsonl")).size(), 20u);
  testing_support::ExpectSilence(ReadFileText(runs[0].dir + "/sound.raw"));
  const std::string muted = LoaderLog(runs[0].dir);
  EXPECT_NE(muted.find("quadshow-terminal"), std::string::npos) << "no loader log";
  EXPECT_NE(muted.find("libchafa"), std::string::npos);
  EXPECT_EQ(muted.find("quadshow-window"), std::string::npos);
  EXPECT_NE(LoaderLog(runs[1].dir).find("quadshow-window"), std::string::npos);

  const std::string dir = testing_support::MakeTempDir("headless-modules");
  const auto headless = testing_support::RunProgram(
      "/usr/bin/env", {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + dir + "/ld", "SDL_AUDIODRIVER=disk",
                       "SDL_DISKAUDIOFILE=" + dir + "/sound.raw", kQuadshow, "--frontend", "headless", "--dir",
                       kPictures, "--machine", "fast"});
  EXPECT_EQ(headless.status, 0) << headless.err;
  const std::string log = LoaderLog(dir);
  EXPECT_NE(log.find("libc.so"), std::string::npos) << "no loader log";
  for (const char* library :
       {"quadshow-window", "quadshow-terminal", "libchafa", "libglib", "libpng", "libgif", "libz"}) {
    EXPECT_EQ(log.find(library), std::string::npos) << library;
  }
}

// Without its module the terminal front end says so in one line, before it takes the terminal.
TEST_F(TerminalEndToEnd, WithoutItsModuleSaysSoInOneLine) {
  const std::string dir = testing_support::MakeTempDir("no-terminal-module");
  std::filesystem::copy_file(kQuadshow, dir + "/quadshow");
  TmuxPane pane(80, 25, Script(dir, "", "--frontend terminal --dir " + kPictures + " " + kRun, dir + "/quadshow"));
  ASSERT_TRUE(WaitFor([&] { return Ended(dir); }, 30s)) << pane.Capture(false);
  EXPECT_EQ(Status(dir), "64");
  const std::string err = ReadFileText(dir + "/err");
  EXPECT_TRUE(err.starts_with("quadshow: --frontend terminal: the module quadshow-terminal.so is not installed"))
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  ExpectModesRestored(dir);
}

TEST_F(TerminalEndToEnd, PlaysIn256ColoursAndRedrawsAtOnceWhenResized) {
  const std::string dir = testing_support::MakeTempDir("tmux-80x25");
  TmuxPane pane(80, 25, Script(dir, "", "--frontend terminal --terminal-colors 256 --dir " + kPictures + " " +
                                            kRun + " --until 60"));
  const auto shown = WaitForPicture(pane);
  std::this_thread::sleep_until(shown + 250ms);
  // The 256 colours' cube is coarser than truecolor: a larger difference is allowed.
  ExpectPicture(pane, {6, 0, 67, 25}, Pictures().schutz, Pictures().nutz, 24, "first pause");
  std::this_thread::sleep_until(shown + 2800ms);
  ExpectPicture(pane, {6, 0, 67, 25}, Pictures().nutz, Pictures().schutz, 24, "attract loop");
  pane.Resize(100, 30);
  std::this_thread::sleep_for(300ms);
  ExpectPicture(pane, {10, 0, 80, 30}, Pictures().nutz, Pictures().schutz, 24, "after the resize");
  // Esc would end the show when the pass ends; two Ctrl+C within a second end it at once.
  pane.SendKeys({"Escape", "C-c", "C-c"});
  ASSERT_TRUE(WaitFor([&] { return Ended(dir); }, 3s)) << pane.Capture(false);
  EXPECT_EQ(Status(dir), "255");
  // (tmux 3.3 keeps on its normal screen some of what was drawn on the alternate one after
  // a resize, so only the switch back is checked here.)
  EXPECT_FALSE(pane.AlternateScreen());
  ExpectModesRestored(dir, false);
  EXPECT_NE(ReadFileText(dir + "/after").find("rows 30; columns 100"), std::string::npos);
}

// A resize while paused is drawn at once, smaller and larger, not when the pause ends.
TEST_F(TerminalEndToEnd, AResizeWhilePausedIsRedrawnAtOnce) {
  const std::string dir = testing_support::MakeTempDir("tmux-paused-resize");
  TmuxPane pane(120, 40, Script(dir, "COLORTERM=truecolor", "--frontend terminal --mute --dir " + kPictures + " " + kRun));
  const auto shown = WaitForPicture(pane);
  std::this_thread::sleep_until(shown + 2800ms);  // the attract loop
  pane.SendKeys({"C-]", "p"});
  ASSERT_GT(PausedAt(pane).second, 0) << pane.Capture(false);
  pane.Resize(60, 20);
  std::this_thread::sleep_for(500ms);
  ExpectPicture(pane, {3, 0, 53, 20}, Pictures().nutz, Pictures().schutz, 8, "60 x 20");
  pane.Resize(160, 50);
  std::this_thread::sleep_for(500ms);
  ExpectPicture(pane, {13, 0, 133, 50}, Pictures().nutz, Pictures().schutz, 8, "160 x 50");
  EXPECT_NE(FirstLine(pane).find("paused at"), std::string::npos) << "no longer paused";
  kill(pane.ChildPid(), SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return Ended(dir); }, 5s));
  EXPECT_EQ(Status(dir), "255");
}

// A picture set with two identical PCX pictures, with which the column blend (opening slot
// 1) cannot finish: the run stays in it, its picture standing still.
std::string BlendForever() {
  const std::string pictures = testing_support::MakeTempDir("blend-forever");
  for (const char* file : {"schutz.los", "wirkungs.los", "sinn.los"}) {
    std::filesystem::copy_file(kPictures + "/" + file, pictures + "/" + file);
  }
  std::filesystem::copy_file(kPictures + "/wirkungs.los", pictures + "/nutz.los");
  return pictures;
}

TEST_F(TerminalEndToEnd, SignalsDuringATransitionLeaveTheTerminalRestored) {
  const std::string pictures = BlendForever();
  const struct {
    int signal;
    const char* status;
    bool trace_finished;
  } cases[] = {
      {SIGTERM, "255", true},
      {SIGINT, "255", true},
      {SIGHUP, "255", true},
      {SIGSEGV, "139", false},  // the shell's status for a process ended by SIGSEGV, which it reports
  };
  struct Run {
    std::string dir;
    std::unique_ptr<TmuxPane> pane;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    Run run;
    run.dir = testing_support::MakeTempDir("signal");
    run.pane = std::make_unique<TmuxPane>(
        80, 25, Script(run.dir, "", "--frontend terminal --dir " + pictures + " --machine fast --time 12:00:00.00 "
                                        "--seed 1 --open 1 --until 60 --trace " + run.dir + "/trace.jsonl"));
    runs.push_back(std::move(run));
  }
  for (Run& run : runs) WaitForPicture(*run.pane);
  std::this_thread::sleep_for(2500ms);  // the column blend begins 1.65 s after the first picture
  for (size_t i = 0; i < runs.size(); ++i) {
    const pid_t pid = runs[i].pane->ChildPid();
    ASSERT_GT(pid, 0);
    kill(pid, cases[i].signal);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(strsignal(cases[i].signal));
    const Run& run = runs[i];
    ASSERT_TRUE(WaitFor([&] { return Ended(run.dir); }, 5s)) << run.pane->Capture(false);
    EXPECT_EQ(Status(run.dir), cases[i].status);
    ExpectModesRestored(run.dir);
    EXPECT_FALSE(run.pane->AlternateScreen());
    if (!cases[i].trace_finished) continue;
    EXPECT_EQ(run.pane->Capture(false).find_first_not_of('\n'), std::string::npos) << run.pane->Capture(false);
    const std::string trace = ReadFileText(run.dir + "/trace.jsonl");
    EXPECT_NE(trace.find("\"event\":\"open\",\"slot\":1"), std::string::npos) << "in the column blend";
    EXPECT_EQ(trace.find("\"step\":14}"), std::string::npos) << "not past it";
    EXPECT_NE(trace.find("\"event\":\"exit\",\"status\":255"), std::string::npos);
  }
}

// A long way to --start-at (the column blend that never finishes, 600 virtual seconds of
// it) is no time for Ctrl+C to wait: two of them end the run at once, as while playing.
TEST_F(TerminalEndToEnd, TwoCtrlCsEndALongStartAtAtOnce) {
  const std::string pictures = BlendForever();
  const std::string dir = testing_support::MakeTempDir("catch-up");
  TmuxPane pane(80, 25, Script(dir, "", "--frontend terminal --dir " + pictures +
                                            " --machine fast --time 12:00:00.00 --seed 1 --open 1 --start-at 600"));
  ASSERT_TRUE(WaitFor([&] { return pane.ChildPid() > 0 && pane.AlternateScreen(); }, 5s)) << pane.Capture(false);
  std::this_thread::sleep_for(1s);
  pane.SendKeys({"C-c", "C-c"});
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return Ended(dir); }, 10s)) << pane.Capture(false);
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
  EXPECT_EQ(Status(dir), "255");
  ExpectModesRestored(dir);
}

// Job control as a shell does it: SIGTSTP, or Ctrl+Z typed (a byte in raw mode), stops the
// run at once with the terminal as it was before (modes, normal screen, cursor), while it
// plays, while paused and on the text screen held at the end alike; `fg` continues it with
// the terminal taken again and the whole screen drawn anew, though nothing in it changed.
TEST_F(TerminalEndToEnd, StoppedByJobControlItGivesTheTerminalBackAndRedrawsWhenContinued) {
  enum class When { kPlaying, kPaused, kHeld };
  const struct {
    When when;
    bool typed;  // Ctrl+Z typed, else SIGTSTP sent
  } cases[] = {
      {When::kPlaying, false}, {When::kPlaying, true}, {When::kPaused, false},
      {When::kPaused, true},   {When::kHeld, false},   {When::kHeld, true},
  };
  const std::string pictures = BlendForever();
  struct Run {
    std::string dir;
    std::unique_ptr<TmuxPane> pane;
  };
  std::vector<Run> runs;
  for (const auto& c : cases) {
    Run run;
    run.dir = testing_support::MakeTempDir("job-control");
    const std::string args = c.when == When::kHeld ? "--mute --dir " + kPictures + " " + kRun
                                                   : "--dir " + pictures +
                                                         " --machine fast --time 12:00:00.00 --seed 1 --open 1 --until 60";
    testing_support::WriteFileBytes(
        run.dir + "/run.sh",
        "unset DISPLAY WAYLAND_DISPLAY COLORTERM\nexport LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy\n"
        "stty -a > " + run.dir + "/before\nset -m\n" + kQuadshow + " --frontend terminal " + args + " 2> " + run.dir +
            "/err\nstty -a > " + run.dir + "/stopped.new && mv " + run.dir + "/stopped.new " + run.dir +
            "/stopped\nwhile [ ! -e " + run.dir + "/go ]; do sleep 0.05; done\nfg\n"
            "status=$?\nstty -a > " + run.dir + "/after\necho $status > " + run.dir + "/status.new && mv " + run.dir +
            "/status.new " + run.dir + "/status\nexec sleep 600\n");
    run.pane = std::make_unique<TmuxPane>(80, 30, "bash " + run.dir + "/run.sh");
    runs.push_back(std::move(run));
  }
  for (Run& run : runs) WaitForPicture(*run.pane);
  std::this_thread::sleep_for(2500ms);  // in the column blend; in the attract loop
  for (size_t i = 0; i < runs.size(); ++i) {
    if (cases[i].when == When::kPaused) runs[i].pane->SendKeys({"C-]", "p"});
    if (cases[i].when == When::kHeld) runs[i].pane->SendKeys({"Escape"});
  }
  // The same symbols in every cell, each coloured: all of it was drawn again on the
  // cleared screen. (The colours' codes may come out otherwise on a whole redraw.)
  const auto symbols = [](const std::string& capture) {
    std::string text;
    for (const auto& row : ParseCapture(capture)) {
      for (const auto& cell : row) text += cell.coloured ? std::to_string(cell.ch) + " " : std::string(1, cell.ch < 128 ? static_cast<char>(cell.ch) : '?') + " ";
      text += "\n";
    }
    return text;
  };
  for (size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const TmuxPane& pane = *run.pane;
    SCOPED_TRACE(std::to_string(static_cast<int>(cases[i].when)) + (cases[i].typed ? " Ctrl+Z" : " SIGTSTP"));
    const char* ready = cases[i].when == When::kPaused ? "paused at" : cases[i].when == When::kHeld ? "any key to close" : "";
    ASSERT_TRUE(WaitFor([&] { return pane.Capture(false).find(ready) != std::string::npos; }, 30s)) << pane.Capture(false);
    std::this_thread::sleep_for(200ms);
    const std::string screen = pane.Capture(true);
    ASSERT_GT(cases[i].when == When::kHeld ? 1 : ColouredBox(ParseCapture(screen)).cols, 0);
    const pid_t pid = pane.ChildPid();
    ASSERT_GT(pid, 0);
    const std::string tty = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/0").string();
    if (cases[i].typed) {
      pane.SendKeys({"C-z"});
    } else {
      kill(pid, SIGTSTP);
    }
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(run.dir + "/stopped"); }, 3s)) << "not stopped";
    EXPECT_EQ(ReadFileText(run.dir + "/stopped"), ReadFileText(run.dir + "/before"));
    EXPECT_FALSE(pane.AlternateScreen());
    EXPECT_EQ(ColouredBox(ParseCapture(pane.Capture(true))).cols, 0) << "the picture on the normal screen";
    const std::string stat = ReadFileText("/proc/" + std::to_string(pid) + "/stat");
    EXPECT_NE(stat.find(") T "), std::string::npos) << stat;

    testing_support::WriteFileBytes(run.dir + "/go", "");
    EXPECT_TRUE(WaitFor([&] { return pane.AlternateScreen() && symbols(pane.Capture(true)) == symbols(screen); }, 3s))
        << pane.Capture(false);
    const auto modes = testing_support::RunProgram("/bin/stty", {"-a", "-F", tty});
    EXPECT_NE(modes.out.find("-icanon"), std::string::npos) << modes.out;
    EXPECT_NE(modes.out.find("-echo "), std::string::npos) << modes.out;
    kill(pid, SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return Ended(run.dir); }, 5s)) << pane.Capture(false);
    EXPECT_EQ(Status(run.dir), "255");
    ExpectModesRestored(run.dir);
    EXPECT_FALSE(pane.AlternateScreen());
    EXPECT_EQ(ReadFileText(run.dir + "/err"), "");
  }
}

// Every wait of the terminal ends on SIGTERM, SIGINT and SIGHUP with status 255, its files
// finished and the terminal restored: the pause, the text screen held at the end, the way
// to --start-at, and the pictures being made (a lostool that takes a minute; there Ctrl+C
// typed too, which reaches lostool as well). A run stopped while its pictures are made has
// not begun: it makes nothing.
TEST_F(TerminalEndToEnd, EveryWaitEndsOnASignalWithItsFilesFinished) {
  enum class Wait { kPause, kHold, kCatchUp, kMaking };
  constexpr int kTypedCtrlC = 0;
  struct Case {
    Wait wait;
    int stop;
  };
  std::vector<Case> cases;
  for (const Wait wait : {Wait::kPause, Wait::kHold, Wait::kCatchUp, Wait::kMaking}) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) cases.push_back({wait, sig});
  }
  cases.push_back({Wait::kMaking, kTypedCtrlC});
  const std::string blend = BlendForever();
  struct Run {
    std::string dir, program;
    std::unique_ptr<TmuxPane> pane;
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {
    Run run;
    run.dir = testing_support::MakeTempDir("terminal-wait");
    run.program = c.wait == Wait::kMaking ? testing_support::QuadshowWithSlowLostool() : kQuadshow;
    const std::string files = " --mute --save-keys " + run.dir + "/p.keys --trace " + run.dir + "/t.jsonl";
    const std::string args = c.wait == Wait::kCatchUp ? "--dir " + blend + " --machine fast --seed 1 --open 1 --start-at 600"
                             : c.wait == Wait::kMaking ? "--pictures " + kPictures + "/nutz.los"
                                                       : "--dir " + kPictures + " " + kRun;
    run.pane = std::make_unique<TmuxPane>(80, 30, Script(run.dir, "", "--frontend terminal " + args + files, run.program));
    runs.push_back(std::move(run));
  }
  std::this_thread::sleep_for(3000ms);  // into the attract loop; well on the way to 600 s
  for (size_t i = 0; i < runs.size(); ++i) {
    if (cases[i].wait == Wait::kPause) runs[i].pane->SendKeys({"C-]", "p"});
    if (cases[i].wait == Wait::kHold) runs[i].pane->SendKeys({"Escape"});
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    const Run& run = runs[i];
    SCOPED_TRACE(std::to_string(static_cast<int>(c.wait)) + " " + (c.stop == kTypedCtrlC ? "Ctrl+C" : strsignal(c.stop)));
    const std::string pid_file = std::filesystem::path(run.program).parent_path().string() + "/lostool.pid";
    ASSERT_TRUE(WaitFor(
        [&] {
          switch (c.wait) {
            case Wait::kPause: return FirstLine(*run.pane).find("paused at") != std::string::npos;
            case Wait::kHold: return run.pane->Capture(false).find("any key to close") != std::string::npos;
            case Wait::kCatchUp: return run.pane->AlternateScreen();
            case Wait::kMaking: return std::filesystem::exists(pid_file);
          }
          return false;
        },
        30s))
        << run.pane->Capture(false) << ReadFileText(run.dir + "/err");
    EXPECT_FALSE(Ended(run.dir)) << "the wait did not hold";
    if (c.stop == kTypedCtrlC) {
      run.pane->SendKeys({"C-c"});
    } else {
      kill(run.pane->ChildPid(), c.stop);
    }
    ASSERT_TRUE(WaitFor([&] { return Ended(run.dir); }, 2s)) << run.pane->Capture(false);
    EXPECT_EQ(Status(run.dir), "255") << ReadFileText(run.dir + "/err");
    ExpectModesRestored(run.dir);
    EXPECT_FALSE(run.pane->AlternateScreen());
    if (c.wait == Wait::kMaking) {
      EXPECT_FALSE(std::filesystem::exists(run.dir + "/t.jsonl"));
      EXPECT_FALSE(std::filesystem::exists(run.dir + "/p.keys"));
      EXPECT_EQ(ReadFileText(run.dir + "/err"), "");
      const std::string pid = ReadFileText(pid_file);
      EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.find('\n')))) << "lostool still runs";
      continue;
    }
    const std::string trace = ReadFileText(run.dir + "/t.jsonl");
    const std::string exit = c.wait == Wait::kHold ? "\"status\":0}\n" : "\"status\":255}\n";
    EXPECT_TRUE(trace.ends_with(exit)) << trace.substr(trace.size() > 200 ? trace.size() - 200 : 0);
    EXPECT_NE(ReadFileText(run.dir + "/p.keys").find("\nseed 1\n"), std::string::npos);
  }
}

// What the start of a run writes stands on the normal screen before the terminal is taken,
// and stays there: a refused output, pictures that cannot be made.
TEST_F(TerminalEndToEnd, TheLinesOfTheStartStayOnTheNormalScreen) {
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"--record /nonexistent/x.gif", "quadshow: --record: /nonexistent/x.gif: "},
      {"--trace /nonexistent/t.jsonl", "quadshow: --trace: "},
      {"--save-keys /nonexistent/k", "quadshow: --save-keys: "},
      {"--audio /nonexistent/a.wav", "quadshow: --audio: "},
      {"--pictures missing.png", "quadshow: --pictures: "},
  };
  struct Run {
    std::string dir;
    std::unique_ptr<TmuxPane> pane;
  };
  std::vector<Run> runs;
  for (const auto& c : cases) {
    Run run;
    run.dir = testing_support::MakeTempDir("start-lines");
    // Standard error to the pane here, as a person runs it.
    testing_support::WriteFileBytes(run.dir + "/run.sh", "unset DISPLAY WAYLAND_DISPLAY\nexport SDL_AUDIODRIVER=dummy\ncd " +
                                                             run.dir + "\n" + kQuadshow + " --frontend terminal --mute " +
                                                             c.args + "\necho status=$?\nexec sleep 600\n");
    run.pane = std::make_unique<TmuxPane>(80, 25, "sh " + run.dir + "/run.sh");
    runs.push_back(std::move(run));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(cases[i].args);
    const TmuxPane& pane = *runs[i].pane;
    ASSERT_TRUE(WaitFor([&] { return pane.Capture(false).find("status=") != std::string::npos; }, 5s)) << pane.Capture(false);
    const std::string screen = pane.Capture(false);
    EXPECT_EQ(screen.find(cases[i].line), 0u) << screen;
    EXPECT_NE(screen.find("\nstatus=64\n"), std::string::npos) << screen;
  }
}

TEST(TerminalFrontEnd, WithoutATerminalAutoPlaysHeadlessAndTheTerminalFrontEndFailsAtOnce) {
  if (!std::filesystem::exists(kPictures + "/nutz.los")) GTEST_SKIP() << "no bundled pictures";
  // Standard input and output are files here, and there is no display.
  const auto automatic = testing_support::RunQuadshow({"--dir", kPictures, "--machine", "fast"});
  EXPECT_EQ(automatic.status, 0) << automatic.err;
  EXPECT_EQ(automatic.out, "\n  Grebenfloh 1996 - danke schoen!\n");
  const auto terminal = testing_support::RunQuadshow({"--frontend", "terminal", "--dir", kPictures});
  EXPECT_EQ(terminal.status, 64);
  EXPECT_EQ(terminal.out, "");
  EXPECT_EQ(terminal.err, "quadshow: --frontend terminal: standard input is not a terminal\n");
}

}  // namespace
