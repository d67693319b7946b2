// The window front end for real: quadshow in an SDL2 window on a private X server, driven
// with xdotool, looked at with ImageMagick's import, heard through SDL's disk audio driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/png.h"
#include "tests/support/xvfb.h"
#include "tests/support/speaker_sound.h"
#include "tests/support/test_machine.h"

namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::XServer;

const std::string kPictures = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
const std::string kQuadshow = std::string(QUADSHOW_BINARY_DIR) + "/quadshow";
constexpr int kW = 320, kH = 200;

bool HaveTools() {
  return testing_support::OnPath("Xvfb") && testing_support::OnPath("xdotool") &&
         testing_support::OnPath("import") && std::filesystem::exists(kPictures + "/nutz.los");
}

// The lines of a trace without their times.
std::vector<std::string> Untimed(const std::string& trace) {
  std::vector<std::string> out;
  std::stringstream in(trace);
  static const std::regex time(R"("t":[0-9.]+,)");
  for (std::string line; std::getline(in, line);) out.push_back(std::regex_replace(line, time, ""));
  return out;
}

// A picture as lostool draws it: 320 x 200 at the corner, in the palette of another file.
std::vector<uint32_t> Rendered(const std::string& dir, const std::string& file, const std::string& palette_file) {
  std::vector<uint32_t> out;
  host::IndexedImage pixels, palette;
  for (const std::string& f : {file, palette_file}) {
    const auto r = testing_support::RunProgram("tools/lostool/lostool", {"render", kPictures + "/" + f, "-o", dir + "/" + f + ".png"});
    if (r.status != 0) return out;
  }
  if (!host::ReadIndexedPng(dir + "/" + file + ".png", &pixels).empty()) return out;
  if (!host::ReadIndexedPng(dir + "/" + palette_file + ".png", &palette).empty()) return out;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) out.push_back(palette.palette[pixels.pixels[y * pixels.width + x]]);
  }
  return out;
}

// The root window (the X screen is the window's size) as 0x00RRGGBB.
std::vector<uint32_t> Shot(const XServer& x, const std::string& path) {
  x.Run("import -window root -depth 8 rgb:" + path + " 2>/dev/null");
  const std::string rgb = ReadFileText(path);
  std::vector<uint32_t> out;
  if (rgb.size() != static_cast<size_t>(kW * kH * 3)) return out;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    out.push_back(uint32_t{static_cast<uint8_t>(rgb[i])} << 16 | uint32_t{static_cast<uint8_t>(rgb[i + 1])} << 8 |
                  static_cast<uint8_t>(rgb[i + 2]));
  }
  return out;
}

// How many pixels differ, outside the rectangles given as {x0, y0, x1, y1}.
int Differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                const std::vector<std::array<int, 4>>& outside = {}) {
  if (a.size() != b.size() || a.empty()) return kW * kH;
  int n = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const bool skip = std::any_of(outside.begin(), outside.end(),
                                    [&](const auto& r) { return x >= r[0] && y >= r[1] && x < r[2] && y < r[3]; });
      if (!skip && a[y * kW + x] != b[y * kW + x]) ++n;
    }
  }
  return n;
}

std::vector<std::string> WindowArgs(const std::string& dir, const std::string& machine) {
  return {"--frontend", "window", "--dir", kPictures, "--machine", machine, "--time", "12:00:00.00",
          "--seed", "7", "--scale", "1", "--no-aspect", "--speaker-filter", "off",
          "--trace", dir + "/trace.jsonl", "--until", "40"};
}

// SDL's disk driver writes what it plays into a file (and says so on standard error).
std::vector<std::string> Env(const XServer& x, const std::string& dir, bool disk = true) {
  if (!disk) return {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"};
  return {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir + "/sound.raw"};
}

std::string WindowId(const XServer& x) {
  std::string id = x.Run("xdotool search --sync --name '^quadshow$' 2>/dev/null | head -1");
  id.erase(std::remove(id.begin(), id.end(), '\n'), id.end());
  return id;
}

// One whole show in the window: the first pause and the attract loop on the screen, a table
// key and Escape typed, the credit line and status 0 at the end, the tones in the sound.
TEST(WindowE2E, AShowPlayedWithTheKeyboardLooksAndSoundsAsItShould) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window");
  const std::vector<uint32_t> schutz = Rendered(dir, "schutz.los", "schutz.los");
  const std::vector<uint32_t> nutz = Rendered(dir, "nutz.los", "wirkungs.los");
  ASSERT_FALSE(schutz.empty());
  ASSERT_FALSE(nutz.empty());
  XServer x("320x200x24");
  ASSERT_FALSE(x.display().empty());
  Child show;
  show.Start(kQuadshow, WindowArgs(dir, "fast"), dir, Env(x, dir), dir + "/out", dir + "/err");

  // The first pause (0.8 s): "schutz.los" in its own palette, pixel for pixel.
  int best = kW * kH;
  for (auto end = std::chrono::steady_clock::now() + 5s; best != 0 && std::chrono::steady_clock::now() < end;) {
    best = std::min(best, Differences(Shot(x, dir + "/shot.rgb"), schutz));
  }
  EXPECT_EQ(best, 0) << "the first pause did not show schutz.los";

  // The attract loop: "nutz.los" in the palette then loaded, outside the animation area,
  // with the counter drawn on it.
  const std::vector<std::array<int, 4>> moving = {{100, 0, 220, 141}, {150, 150, 240, 200}};
  std::vector<uint32_t> loop;
  for (auto end = std::chrono::steady_clock::now() + 8s; std::chrono::steady_clock::now() < end;) {
    loop = Shot(x, dir + "/shot.rgb");
    if (Differences(loop, nutz, moving) == 0) break;
  }
  EXPECT_EQ(Differences(loop, nutz, moving), 0) << "the attract loop did not show nutz.los";
  EXPECT_GT(Differences(loop, nutz, {{0, 0, 150, 200}, {240, 0, 320, 200}, {0, 0, 320, 150}}), 20)
      << "no counter";

  // A table key, then Escape, typed during the first pass: both are read at its end.
  const std::string id = WindowId(x);
  ASSERT_FALSE(id.empty());
  x.Run("xdotool windowfocus --sync " + id + " type B");
  x.Run("xdotool key --delay 50 Escape");
  const int status = show.Wait(25s);
  EXPECT_EQ(status, 0) << ReadFileText(dir + "/err");
  EXPECT_EQ(ReadFileText(dir + "/out"), "\n  Grebenfloh 1996 - danke schoen!\n");

  // The trace is the one of a headless run with the same keys in the same pass.
  const std::string trace = ReadFileText(dir + "/trace.jsonl");
  const std::string ref = MakeTempDir("window-ref");
  std::vector<std::string> args = WindowArgs(ref, "fast");
  args[1] = "headless";
  args.insert(args.end(), {"--keys", "@14+1:B @14+1.5:Esc"});
  ASSERT_EQ(testing_support::RunQuadshow(args).status, 0);
  EXPECT_EQ(Untimed(trace), Untimed(ReadFileText(ref + "/trace.jsonl")));

  // The sound: silence, then the beat's 20 Hz and 40 Hz tones at the times of the trace,
  // each with its whole half periods, then silence again.
  const std::vector<testing_support::Tone> tones = testing_support::TracedTones(trace);
  ASSERT_EQ(tones.size(), 20u);
  testing_support::ExpectTonesInSound(ReadFileText(dir + "/sound.raw"), tones);
}

// Closing the window as a window manager asks it to, during an opening transition, ends the
// show at once with 255 and nothing more on standard output.
TEST(WindowE2E, ClosingTheWindowDuringATransitionEndsAtOnce) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-close");
  // When the column blend (slot 1) runs on the 486, from a headless run of the same show.
  std::vector<std::string> args = WindowArgs(dir, "486");
  args.insert(args.end(), {"--open", "1"});
  std::vector<std::string> headless = args;
  headless[1] = "headless";
  ASSERT_EQ(testing_support::RunQuadshow(headless).status, 0);
  std::smatch m;
  const std::string ref = ReadFileText(dir + "/trace.jsonl");
  ASSERT_TRUE(std::regex_search(ref, m, std::regex(R"re("t":([0-9.]+),"event":"open")re")));
  const double open_t = std::stod(m[1]);

  XServer x("320x200x24");
  Child show;
  show.Start(kQuadshow, args, dir, Env(x, dir), dir + "/out", dir + "/err");
  const std::string id = WindowId(x);
  ASSERT_FALSE(id.empty());
  const auto opened = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(opened + std::chrono::milliseconds(static_cast<int>((open_t + 0.35) * 1000)));
  const auto closed = std::chrono::steady_clock::now();
  x.Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + id);
  EXPECT_EQ(show.Wait(1s), 255) << ReadFileText(dir + "/err");
  EXPECT_LT(std::chrono::steady_clock::now() - closed, 1s);
  EXPECT_EQ(ReadFileText(dir + "/out"), "");
  const std::string trace = ReadFileText(dir + "/trace.jsonl");
  EXPECT_NE(trace.find("\"event\":\"open\""), std::string::npos) << "closed before the transition";
  EXPECT_EQ(trace.find("\"step\":14"), std::string::npos) << "closed after the transition";
}

// A window that cannot open for want of a display ends at once, as a bad option does.
TEST(WindowE2E, WithoutADisplayTheWindowEndsAtOnceWith64AndOneLine) {
  // RunQuadshow leaves DISPLAY and WAYLAND_DISPLAY out of the environment.
  const auto window = testing_support::RunQuadshow({"--frontend", "window", "--dir", kPictures});
  EXPECT_EQ(window.status, 64);
  EXPECT_EQ(window.out, "");
  EXPECT_EQ(window.err.rfind("quadshow: --frontend window: ", 0), 0u) << window.err;
  EXPECT_EQ(std::count(window.err.begin(), window.err.end(), '\n'), 1) << window.err;
}

// auto takes the window where there is a display; a missing module is said in one line; and
// quadshow itself does not link SDL2.
TEST(WindowE2E, AutoOpensTheWindowAndTheModuleIsLoadedOnlyWhenNeeded) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-auto");
  XServer x("320x200x24");
  Child show;
  const auto start = std::chrono::steady_clock::now();
  show.Start(kQuadshow, {"--dir", kPictures, "--machine", "fast", "--until", "0.5", "--scale", "1"}, dir,
             Env(x, dir, false), dir + "/out", dir + "/err");
  EXPECT_FALSE(WindowId(x).empty());
  EXPECT_EQ(show.Wait(10s), 255);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms) << "not in real time";
  EXPECT_EQ(ReadFileText(dir + "/err"), "");

  // A copy of quadshow without the module beside it.
  std::filesystem::copy_file(kQuadshow, dir + "/quadshow");
  Child alone;
  alone.Start(dir + "/quadshow", {"--frontend", "window", "--dir", kPictures}, dir, Env(x, dir), dir + "/out2",
              dir + "/err2");
  EXPECT_EQ(alone.Wait(10s), 64);
  const std::string err = ReadFileText(dir + "/err2");
  EXPECT_NE(err.find("quadshow-window.so"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  EXPECT_EQ(x.Run("ldd " + kQuadshow + " | grep -ci sdl"), "0\n");
}

}  // namespace
