// The window front end for real: quadshow in an SDL2 window on a private X server, driven
// with xdotool, looked at with ImageMagick's import, heard through SDL's disk audio driver.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/files/png.h"
#include "host/realtime/geometry.h"
#include "host/realtime/overview.h"
#include "host/realtime/timeline_bar.h"
#include "host/render/look.h"
#include "platform/vga/font.h"
#include "tests/host/record/record_support.h"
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
  EXPECT_EQ(best, 0) << "the first pause did not show schutz.los; standard error: " << ReadFileText(dir + "/err");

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
  const std::string id = x.WindowNamed("^quadshow");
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

// In the crt look the window shows the look's picture made at its place's size, one for one:
// the attract loop at 1600 x 1200 is the look of nutz.los, pixel for pixel, outside the
// animation (and the one show pixel of glow and beam around it); paused and resized to
// 800 x 600, the look made at that size (outside the paused line and the timeline bar).
TEST(WindowE2E, TheCrtLookIsMadeAtTheWindowsSizeAndShownOneForOne) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-crt");
  const std::vector<uint32_t> nutz = Rendered(dir, "nutz.los", "wirkungs.los");
  ASSERT_FALSE(nutz.empty());
  std::vector<uint32_t> want(1600 * 1200);
  host::RenderCrt(nutz.data(), kW, kH, 1600, 1200, want.data());
  const std::vector<std::array<int, 4>> moving = {{99, 0, 221, 142}, {149, 149, 241, 200}};
  XServer x("1600x1200x24");
  ASSERT_FALSE(x.display().empty());
  Child show;
  std::vector<std::string> args = WindowArgs(dir, "fast");
  args[std::find(args.begin(), args.end(), "--scale") - args.begin() + 1] = "6";
  args.erase(std::find(args.begin(), args.end(), "--no-aspect"));
  args.insert(args.end(), {"--look", "crt"});
  show.Start(kQuadshow, args, dir, Env(x, dir, false), dir + "/out", dir + "/err");
  // The fewest pixels of the screen's top-left w x h unlike want, within the time.
  const auto fewest_unlike = [&](int w, int h, const std::vector<std::array<int, 4>>& skip) {
    size_t best = want.size();
    for (auto end = std::chrono::steady_clock::now() + 10s; best != 0 && std::chrono::steady_clock::now() < end;) {
      x.Run("import -window root -depth 8 rgb:" + dir + "/shot.rgb 2>/dev/null");
      const std::string rgb = ReadFileText(dir + "/shot.rgb");
      if (rgb.size() != 1600 * 1200 * 3) continue;
      size_t differ = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const int sx = (2 * x + 1) * kW / (2 * w), sy = (2 * y + 1) * kH / (2 * h);  // the pixel under its middle
          if (std::any_of(skip.begin(), skip.end(),
                          [&](const auto& r) { return sx >= r[0] && sy >= r[1] && sx < r[2] && sy < r[3]; })) {
            continue;
          }
          const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * (static_cast<size_t>(y) * 1600 + x);
          differ += (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) != want[static_cast<size_t>(y) * w + x];
        }
      }
      best = std::min(best, differ);
    }
    return best;
  };
  EXPECT_EQ(fewest_unlike(1600, 1200, moving), 0u) << "the attract loop did not show the crt look of nutz.los; standard error: "
                                                   << ReadFileText(dir + "/err");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty());
  x.Run("xdotool windowfocus --sync " + id + " key ctrl+p");
  x.Run("xdotool windowsize " + id + " 800 600");
  want.assign(800 * 600, 0);
  host::RenderCrt(nutz.data(), kW, kH, 800, 600, want.data());
  std::vector<std::array<int, 4>> paused = moving;
  paused.push_back({0, 0, kW, 24});              // the paused line
  paused.push_back({0, kH - host::kBarRows - 1, kW, kH});  // the bar and the glow above it
  EXPECT_EQ(fewest_unlike(800, 600, paused), 0u) << "paused, the look was not made again at the new size";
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
  const std::string id = x.WindowNamed("^quadshow");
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

// A screen grab of the root window: its pixels as 0x00RRGGBB.
struct Grab {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Grab GrabRoot(const XServer& x, const std::string& path, int w, int h) {
  x.Run("import -window root -depth 8 rgb:" + path + " 2>/dev/null");
  const std::string rgb = ReadFileText(path);
  Grab g;
  if (rgb.size() != static_cast<size_t>(w) * h * 3) return g;
  g.w = w;
  g.h = h;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    g.px.push_back(uint32_t{static_cast<uint8_t>(rgb[i])} << 16 | uint32_t{static_cast<uint8_t>(rgb[i + 1])} << 8 |
                   static_cast<uint8_t>(rgb[i + 2]));
  }
  return g;
}

// The window's place on the screen, from xdotool.
host::Rect WindowRect(const XServer& x, const std::string& id) {
  const std::string shell = x.Run("xdotool getwindowgeometry --shell " + id);
  host::Rect r;
  std::smatch m;
  for (const auto& [name, field] : {std::pair{"X", &r.x}, std::pair{"Y", &r.y}, std::pair{"WIDTH", &r.w},
                                    std::pair{"HEIGHT", &r.h}}) {
    if (std::regex_search(shell, m, std::regex(std::string("(^|\n)") + name + "=([0-9]+)"))) *field = std::stoi(m[2]);
  }
  return r;
}

// A picture folder whose column blend (slot 1) waits for a key for ever: the lower-left
// picture is the upper-left one again, so once the counter's pixels are blended nothing is
// left to blend, and the screen stands still until a key.
std::string StillPictures(const std::string& dir) {
  const std::string pics = dir + "/pics";
  std::filesystem::create_directories(pics);
  for (const auto& e : std::filesystem::directory_iterator(kPictures)) {
    if (e.path().extension() == ".los") std::filesystem::copy_file(e.path(), pics + "/" + e.path().filename().string());
  }
  std::filesystem::copy_file(pics + "/wirkungs.los", pics + "/nutz.los", std::filesystem::copy_options::overwrite_existing);
  return pics;
}

std::vector<std::string> StillArgs(const std::string& dir) {
  return {"--frontend", "window", "--dir", dir + "/pics", "--machine", "fast", "--time", "12:00:00.00",
          "--seed", "7", "--open", "1", "--dump", dir + "/dump", "--trace", dir + "/trace.jsonl", "--until", "40"};
}

bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds timeout) {
  for (auto end = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < end;) {
    if (ready()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ready();
}

// The overview, two screenshots and the sound switched off, in one run over a still screen:
// the overview shows the virtual screen as the dump of that moment holds it, the displayed
// window outlined and the view beside it; each Ctrl+F5 writes a new indexed PNG of the view
// with the pixel shape; Ctrl+F2 returns to the view in whole rows; after Ctrl+F8 the attract
// loop's tones are not heard.
TEST(WindowE2E, TheOverviewScreenshotsAndMuteOverAStillScreen) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-still");
  StillPictures(dir);
  XServer x("1280x1024x24");
  ASSERT_FALSE(x.display().empty());
  x.Run("xdotool mousemove 0 0");
  std::vector<std::string> args = StillArgs(dir);
  args.insert(args.end(), {"--overview", "--no-aspect", "--scale", "2"});
  Child show;
  show.Start(kQuadshow, args, dir, Env(x, dir), dir + "/out", dir + "/err");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir + "/dump/pictures.png"); }, 10s));
  host::IndexedImage dump;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/dump/pictures.png", &dump), "");
  ASSERT_EQ(dump.width, 640);
  ASSERT_EQ(dump.height, 409);
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty());
  const host::Rect win = WindowRect(x, id);
  ASSERT_EQ(win.w, host::Overview::kWidth);
  ASSERT_EQ(win.h, host::Overview::kHeight);
  // The blend leaves the upper-left quadrant as the lower-left one (which has the counter
  // drawn on it besides) and then stands still.
  auto dumped = [&](int vx, int vy) {
    if (vx < 320 && vy < 200) vy += 200;
    return dump.palette[dump.pixels[static_cast<size_t>(vy) * dump.width + vx]];
  };

  // The virtual screen at (16, 26) of the canvas; the view, at (0, 0) of it, outlined in
  // yellow just outside its pixels (over the screen's own pixels right and below it) and
  // shown beside at (680, 226).
  constexpr int kMapX = 16, kMapY = 26, kViewX = 680, kViewY = 226;
  constexpr uint32_t kOutline = 0xFFD23C;
  const auto outline = [](int vx, int vy) { return (vy >= 200 && vy < 203 && vx < 323) || (vx >= 320 && vx < 323 && vy < 203); };
  int wrong = -1;
  Grab g;
  WaitFor([&] {
    g = GrabRoot(x, dir + "/shot.rgb", 1280, 1024);
    if (g.px.empty()) return false;
    wrong = 0;
    for (int vy = 0; vy < dump.height; ++vy) {
      for (int vx = 0; vx < dump.width; ++vx) {
        if (!outline(vx, vy) && g.At(win.x + kMapX + vx, win.y + kMapY + vy) != dumped(vx, vy)) ++wrong;
      }
    }
    for (int vy = 0; vy < 200; ++vy) {
      for (int vx = 0; vx < 320; ++vx) wrong += g.At(win.x + kViewX + vx, win.y + kViewY + vy) != dumped(vx, vy);
    }
    return wrong == 0;
  }, 5s);
  EXPECT_EQ(wrong, 0) << "the overview differs from the dump";
  if (!g.px.empty()) {
    for (const auto& [vx, vy] : {std::pair{10, 200}, std::pair{321, 201}, std::pair{320, 100}, std::pair{200, 201}}) {
      EXPECT_EQ(g.At(win.x + kMapX + vx, win.y + kMapY + vy), kOutline) << "the outline at " << vx << "," << vy;
    }
  }

  // Two screenshots, each the view in its palette: Ctrl+F5 as the 4:3 screen showed it,
  // each pixel 5 x 6; Ctrl+Shift+F5 the raw frame with the pixel shape.
  x.Run("xdotool windowfocus --sync " + id + " key ctrl+F5");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir + "/quadshow-0001.png"); }, 5s));
  x.Run("xdotool key ctrl+shift+F5");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir + "/quadshow-0002.png"); }, 5s));
  struct Shot {
    const char* name;
    int block_w, block_h;
    uint32_t shape_x, shape_y;
  };
  for (const Shot& s : {Shot{"quadshow-0001.png", 5, 6, 0, 0}, Shot{"quadshow-0002.png", 1, 1, 6, 5}}) {
    host::IndexedImage shot;
    ASSERT_EQ(host::ReadIndexedPng(dir + "/" + s.name, &shot), "") << s.name;
    ASSERT_EQ(shot.width, kW * s.block_w);
    ASSERT_EQ(shot.height, kH * s.block_h);
    EXPECT_EQ(shot.pixels_per_unit_x, s.shape_x) << s.name;
    EXPECT_EQ(shot.pixels_per_unit_y, s.shape_y) << s.name;
    int differ = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int xx = 0; xx < shot.width; ++xx) {
        differ += shot.palette[shot.pixels[y * shot.width + xx]] != dumped(xx / s.block_w, y / s.block_h);
      }
    }
    EXPECT_EQ(differ, 0) << s.name << " is not the view";
  }
  const std::string err = ReadFileText(dir + "/err");
  EXPECT_NE(err.find("quadshow: screenshot quadshow-0001.png\n"), std::string::npos) << err;
  EXPECT_NE(err.find("quadshow: screenshot quadshow-0002.png\n"), std::string::npos) << err;

  // Back to the view: in the overview's window, square pixels two rows a row, centred.
  x.Run("xdotool key ctrl+F2");
  const host::Rect pic = host::FitPicture(kW, kH, win.w, win.h, false);
  ASSERT_EQ(pic, (host::Rect{188, 30, 640, 400}));
  WaitFor([&] {
    g = GrabRoot(x, dir + "/shot.rgb", 1280, 1024);
    if (g.px.empty()) return false;
    wrong = 0;
    for (int y = 0; y < win.h; ++y) {
      for (int xx = 0; xx < win.w; ++xx) {
        const bool inside = xx >= pic.x && xx < pic.x + pic.w && y >= pic.y && y < pic.y + pic.h;
        const uint32_t expected = inside ? dumped((xx - pic.x) / 2, (y - pic.y) / 2) : 0;
        wrong += g.At(win.x + xx, win.y + y) != expected;
      }
    }
    return wrong == 0;
  }, 5s);
  EXPECT_EQ(wrong, 0) << "the view is not the frame at twice its size";

  // Silence from here: Escape ends the blend, the attract loop plays one pass with its
  // tones, reads the Escape and ends the show.
  x.Run("xdotool key ctrl+F8");
  ASSERT_TRUE(WaitFor([&] { return ReadFileText(dir + "/err").find("quadshow: sound muted\n") != std::string::npos; }, 5s));
  x.Run("xdotool key Escape");
  EXPECT_EQ(show.Wait(25s), 0) << ReadFileText(dir + "/err");
  EXPECT_FALSE(testing_support::TracedTones(ReadFileText(dir + "/trace.jsonl")).empty());
  testing_support::ExpectSilence(ReadFileText(dir + "/sound.raw"));
}

// With --mute and the shape of the CRT: the window keeps every emulated row the same whole
// number of rows whatever size it is given, the picture centred in black, and the attract
// loop's tones are not heard.
TEST(WindowE2E, AResizedWindowKeepsWholeRowsAndMuteKeepsItSilent) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-resize");
  StillPictures(dir);
  XServer x("1280x1024x24");
  ASSERT_FALSE(x.display().empty());
  x.Run("xdotool mousemove 0 0");
  std::vector<std::string> args = StillArgs(dir);
  args.insert(args.end(), {"--scale", "1", "--mute", "--scaling", "integer"});
  Child show;
  show.Start(kQuadshow, args, dir, Env(x, dir), dir + "/out", dir + "/err");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir + "/dump/pictures.png"); }, 10s));
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty());
  const struct {
    int w, h;             // the window's size (0: as it opened)
    host::Rect picture;   // where the picture must lie in it
  } cases[] = {
      {0, 0, {0, 0, 267, 200}},          // --scale 1: one row a row, 5/6 as wide
      {700, 500, {83, 50, 533, 400}},    // two rows a row, bars all round
      {1000, 460, {233, 30, 533, 400}},  // wider: still two rows a row
      {300, 399, {16, 99, 267, 200}},    // one row short of two: one row a row
  };
  for (const auto& c : cases) {
    if (c.w != 0) x.Run("xdotool windowsize " + id + " " + std::to_string(c.w) + " " + std::to_string(c.h));
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    host::Rect win;
    Grab g;
    std::string why = "no screen grab";
    WaitFor([&] {
      win = WindowRect(x, id);
      if (c.w != 0 && (win.w != c.w || win.h != c.h)) return false;
      g = GrabRoot(x, dir + "/shot.rgb", 1280, 1024);
      if (g.px.empty()) return false;
      // Black outside the picture; inside, no black column or row at its edges (the picture
      // is blue to its borders), and each emulated row the same window rows.
      const host::Rect& p = c.picture;
      const int scale = p.h / kH;
      for (int y = 0; y < win.h; ++y) {
        for (int xx = 0; xx < win.w; ++xx) {
          const bool inside = xx >= p.x && xx < p.x + p.w && y >= p.y && y < p.y + p.h;
          if (!inside && g.At(win.x + xx, win.y + y) != 0) return why = "not black outside", false;
        }
      }
      for (int i = 0; i < p.w; ++i) {
        if (g.At(win.x + p.x + i, win.y + p.y) == 0 || g.At(win.x + p.x + i, win.y + p.y + p.h - 1) == 0) {
          return why = "a black column at the edge", false;
        }
      }
      for (int j = 0; j < p.h; ++j) {
        if (g.At(win.x + p.x, win.y + p.y + j) == 0 || g.At(win.x + p.x + p.w - 1, win.y + p.y + j) == 0) {
          return why = "a black row at the edge", false;
        }
        for (int i = 0; i < p.w; ++i) {
          if (g.At(win.x + p.x + i, win.y + p.y + j) != g.At(win.x + p.x + i, win.y + p.y + j - j % scale)) {
            return why = "rows of unequal height", false;
          }
        }
      }
      return why = "", true;
    }, 5s);
    EXPECT_EQ(why, "") << "window " << win.w << " x " << win.h;
  }
  x.Run("xdotool windowfocus --sync " + id + " key Escape");
  EXPECT_EQ(show.Wait(25s), 0) << ReadFileText(dir + "/err");
  EXPECT_FALSE(testing_support::TracedTones(ReadFileText(dir + "/trace.jsonl")).empty());
  testing_support::ExpectSilence(ReadFileText(dir + "/sound.raw"));
}

// Muted from the start, a run whose sound device cannot open says nothing of it, since no
// sound was asked for; Ctrl+F8 asks for it, and then the line says why there is none.
TEST(WindowE2E, MutedWithoutASoundDeviceSaysWhyOnlyWhenSoundIsAskedFor) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-no-device");
  StillPictures(dir);
  XServer x("1280x1024x24");
  ASSERT_FALSE(x.display().empty());
  std::vector<std::string> args = StillArgs(dir);
  args.push_back("--mute");
  Child show;
  show.Start(kQuadshow, args, dir, {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=nosuchdriver"}, dir + "/out",
             dir + "/err");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir + "/dump/pictures.png"); }, 10s));
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(ReadFileText(dir + "/err").find("no sound"), std::string::npos) << ReadFileText(dir + "/err");
  x.Run("xdotool windowfocus --sync " + id + " key ctrl+F8");
  EXPECT_TRUE(WaitFor([&] { return ReadFileText(dir + "/err").find("quadshow: no sound: ") != std::string::npos; }, 5s))
      << ReadFileText(dir + "/err");
  EXPECT_EQ(ReadFileText(dir + "/err").find("quadshow: sound on"), std::string::npos);
  x.Run("xdotool windowfocus --sync " + id + " key Escape");
  EXPECT_EQ(show.Wait(25s), 0) << ReadFileText(dir + "/err");
}

// The on-screen display lies over the picture in the window only: after Ctrl+P the paused
// line, after F12 the help, and neither in a Ctrl+F5 screenshot nor in the GIF recorded
// meanwhile. Square pixels two rows a row make the 640 x 400 layer lie on the window 1:1.
TEST(WindowE2E, TheDisplayAndHelpAreOverThePictureAndInNoScreenshotOrRecording) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  if (record_testing::PythonWithPillow().empty()) GTEST_SKIP() << "needs Python with Pillow";
  const std::string dir = MakeTempDir("window-display");
  StillPictures(dir);
  XServer x("1280x1024x24");
  ASSERT_FALSE(x.display().empty());
  x.Run("xdotool mousemove 1279 1023");
  std::vector<std::string> args = StillArgs(dir);
  args.insert(args.end(), {"--no-aspect", "--scale", "2", "--mute", "--record", dir + "/r.gif", "--record-aspect", "square"});
  Child show;
  show.Start(kQuadshow, args, dir, Env(x, dir), dir + "/out", dir + "/err");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir + "/dump/pictures.png"); }, 10s));
  host::IndexedImage dump;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/dump/pictures.png", &dump), "");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty());
  x.Run("xdotool windowmove " + id + " 0 0");
  // The blend leaves the upper-left quadrant as the lower-left one and stands still.
  auto dumped = [&](int vx, int vy) { return dump.palette[dump.pixels[static_cast<size_t>(vy + 200) * dump.width + vx]]; };
  struct Differences {
    // Pixels unlike the view: in the status lines, in the help's place (above the timeline
    // bar, which a pause shows along the bottom of the picture).
    int top = 0, middle = 0;
  };
  const auto differences = [&] {
    Differences d;
    const host::Rect win = WindowRect(x, id);
    const Grab g = GrabRoot(x, dir + "/shot.rgb", 1280, 1024);
    if (g.px.empty() || win.x != 0 || win.y != 0) return Differences{-1, -1};
    for (int y = 0; y < 400; ++y) {
      for (int xx = 0; xx < 640; ++xx) {
        if (y >= 360 || g.At(xx, y) == dumped(xx / 2, y / 2)) continue;
        (y < 64 ? d.top : d.middle) += 1;
      }
    }
    return d;
  };
  Differences d;
  EXPECT_TRUE(WaitFor([&] { return d = differences(), d.top == 0 && d.middle == 0; }, 10s))
      << d.top << " " << d.middle << ": the still view with nothing over it";
  x.Run("xdotool windowfocus --sync " + id + " key ctrl+p");
  EXPECT_TRUE(WaitFor([&] { return d = differences(), d.top > 500 && d.middle == 0; }, 5s))
      << d.top << " " << d.middle << ": the paused line alone";
  x.Run("xdotool key F12");
  EXPECT_TRUE(WaitFor([&] { return d = differences(), d.top > 500 && d.middle > 20000; }, 5s))
      << d.top << " " << d.middle << ": the help as well";

  x.Run("xdotool key ctrl+F5");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir + "/quadshow-0001.png"); }, 5s));
  host::IndexedImage shot;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/quadshow-0001.png", &shot), "");
  ASSERT_EQ(shot.width, 1600);
  int in_shot = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int xx = 0; xx < shot.width; ++xx) in_shot += shot.palette[shot.pixels[y * shot.width + xx]] != dumped(xx / 5, y / 6);
  }
  EXPECT_EQ(in_shot, 0) << "the screenshot is the view alone";

  x.Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + id);
  EXPECT_EQ(show.Wait(20s), 255) << ReadFileText(dir + "/err");
  const record_testing::GifDecoded all = record_testing::DecodeGif(dir + "/r.gif", {});
  ASSERT_EQ(all.error, "");
  ASSERT_FALSE(all.durations_ms.empty());
  const int last = static_cast<int>(all.durations_ms.size()) - 1;
  const record_testing::GifDecoded end = record_testing::DecodeGif(dir + "/r.gif", {last});
  ASSERT_EQ(end.frames.size(), 1u) << end.error;
  ASSERT_EQ(end.frames[0].size(), 320u * 200u);
  int in_gif = 0;
  for (int i = 0; i < 320 * 200; ++i) in_gif += end.frames[0][i] != dumped(i % 320, i / 320);
  EXPECT_EQ(in_gif, 0) << "the recording's last frame is the view alone";
}

// After a show that ended on its own the window holds the text screen the show left: the
// empty line, then the credit line in light grey on black in the text screen's font, until a
// key; then the run ends with 0. The help asked for before the end stays over it.
TEST(WindowE2E, TheEndHoldsTheTextScreenUntilAKey) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-end");
  XServer x("1280x1024x24");
  ASSERT_FALSE(x.display().empty());
  x.Run("xdotool mousemove 1279 1023");
  Child show;
  show.Start(kQuadshow,
             {"--frontend", "window", "--dir", kPictures, "--machine", "fast", "--seed", "3", "--open", "2",
              "--close", "1", "--no-aspect", "--scale", "2", "--mute"},
             dir, Env(x, dir), dir + "/out", dir + "/err");
  const std::string id = x.WindowNamed("^quadshow");
  ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
  x.Run("xdotool windowmove " + id + " 0 0");
  std::this_thread::sleep_for(2500ms);  // into the attract loop
  x.Run("xdotool windowfocus --sync " + id + " key F12 Escape");
  const std::string credit = "  Grebenfloh 1996 - danke schoen!";
  const uint32_t grey = 0xAAAAAA;
  // Row 1 of the text screen (lines 16 to 31), one window pixel a dot.
  const auto wrong_dots = [&] {
    const Grab g = GrabRoot(x, dir + "/shot.rgb", 1280, 1024);
    if (g.px.empty()) return -1;
    int wrong = 0;
    for (int column = 0; column < 40; ++column) {
      const uint8_t code = column < static_cast<int>(credit.size()) ? static_cast<uint8_t>(credit[column]) : ' ';
      for (int line = 0; line < platform::vga::kGlyphHeight; ++line) {
        for (int bit = 0; bit < platform::vga::kGlyphWidth; ++bit) {
          const bool on = platform::vga::kFont8x16[code * platform::vga::kGlyphHeight + line] << bit & 0x80;
          wrong += g.At(column * 8 + bit, 16 + line) != (on ? grey : 0u);
        }
      }
    }
    return wrong;
  };
  int wrong = -1;
  EXPECT_TRUE(WaitFor([&] { return (wrong = wrong_dots()) == 0; }, 30s)) << wrong << " dots unlike the font's";
  std::this_thread::sleep_for(1000ms);
  EXPECT_EQ(wrong_dots(), 0) << "held";
  EXPECT_EQ(show.Wait(0ms), -1) << "still running";
  // The display's white, over the text screen's grey and black, in rows of cells.
  const auto white_in_rows = [&](int first, int end) {
    const Grab g = GrabRoot(x, dir + "/shot.rgb", 1280, 1024);
    int n = 0;
    for (int y = first * 16; y < end * 16 && !g.px.empty(); ++y) {
      for (int px = 0; px < 640; ++px) n += g.At(px, y) == 0xFFFFFF;
    }
    return n;
  };
  EXPECT_GT(white_in_rows(23, 24), 50) << "no note at the bottom";
  EXPECT_GT(white_in_rows(2, 22), 2000) << "the help asked for before the end is gone";
  EXPECT_NE(x.Run("xdotool getwindowname " + id).find("any key to close"), std::string::npos);
  // The window's own keys work there and close nothing: F12 hides the help and shows it
  // again, Ctrl+F5 writes the text screen's screenshot (its 640 x 400 dots, each 5 x 6).
  x.Run("xdotool key F12");
  EXPECT_TRUE(WaitFor([&] { return white_in_rows(0, 23) == 0; }, 3s)) << "the help stayed";
  EXPECT_GT(white_in_rows(23, 24), 50) << "no note at the bottom";
  x.Run("xdotool key F12");
  EXPECT_TRUE(WaitFor([&] { return white_in_rows(2, 22) > 2000; }, 3s)) << "no help";
  x.Run("xdotool key ctrl+F5");
  host::IndexedImage shot;
  EXPECT_TRUE(WaitFor([&] { return host::ReadIndexedPng(dir + "/quadshow-0001.png", &shot).empty(); }, 5s));
  EXPECT_EQ(shot.width, 3200);
  EXPECT_EQ(shot.height, 2400);
  EXPECT_EQ(show.Wait(500ms), -1) << "a key of the window's own closed it";
  EXPECT_EQ(wrong_dots(), 0) << "the help went over the credit line";
  // Ctrl+F3 shows the text screen in the crt look (its glow around the credit's dots), and
  // again plain.
  x.Run("xdotool key ctrl+F3");
  EXPECT_TRUE(WaitFor([&] { return wrong_dots() > 100; }, 3s)) << "no crt look";
  x.Run("xdotool key ctrl+F3");
  EXPECT_TRUE(WaitFor([&] { return wrong_dots() == 0; }, 3s)) << "not plain again";
  EXPECT_EQ(show.Wait(0ms), -1) << "the look's key closed it";
  x.Run("xdotool key F12");
  EXPECT_TRUE(WaitFor([&] { return white_in_rows(2, 22) == 0; }, 3s)) << "the help stayed";
  x.Run("xdotool key space");
  EXPECT_EQ(show.Wait(10s), 0) << ReadFileText(dir + "/err");
  EXPECT_EQ(ReadFileText(dir + "/out"), "\n" + credit + "\n");
}

// Every wait of the window ends on SIGTERM, SIGINT and SIGHUP with status 255 and its files
// finished: the text screen held at the end, the way to --start-at, and the pictures being
// made (a lostool that takes a minute), which closing the window ends too. A run stopped while
// its pictures are made has not begun: it makes nothing.
TEST(WindowE2E, EveryWaitEndsOnASignalWithItsFilesFinished) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  enum class Wait { kHold, kCatchUp, kMaking };
  constexpr int kClose = 0;
  struct Case {
    Wait wait;
    int stop;  // a signal, or kClose
  };
  std::vector<Case> cases;
  for (const Wait wait : {Wait::kHold, Wait::kCatchUp, Wait::kMaking}) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) cases.push_back({wait, sig});
  }
  cases.push_back({Wait::kMaking, kClose});
  struct Run {
    std::string dir, id, program;
    std::unique_ptr<XServer> x;
    std::unique_ptr<Child> show;
  };
  std::vector<Run> runs(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    Run& run = runs[i];
    run.dir = MakeTempDir("window-wait");
    run.x = std::make_unique<XServer>("320x200x24");
    ASSERT_FALSE(run.x->display().empty());
    std::vector<std::string> args = {"--frontend", "window", "--machine", "fast", "--seed", "3", "--close", "1",
                                     "--scale", "1", "--no-aspect", "--mute", "--save-keys", "p.keys", "--trace",
                                     "t.jsonl", "--record", "r.gif"};
    switch (cases[i].wait) {
      case Wait::kHold: args.insert(args.end(), {"--dir", kPictures, "--open", "2"}); break;
      case Wait::kCatchUp: args.insert(args.end(), {"--dir", StillPictures(run.dir), "--open", "1", "--start-at", "600"}); break;
      case Wait::kMaking: args.insert(args.end(), {"--pictures", kPictures + "/nutz.los"}); break;
    }
    run.program = cases[i].wait == Wait::kMaking ? testing_support::QuadshowWithSlowLostool() : kQuadshow;
    run.show = std::make_unique<Child>();
    run.show->Start(run.program, args, run.dir, Env(*run.x, run.dir, false),
                    run.dir + "/out", run.dir + "/err");
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    runs[i].id = runs[i].x->WindowNamed("^quadshow");
    ASSERT_FALSE(runs[i].id.empty()) << ReadFileText(runs[i].dir + "/err");
  }
  std::this_thread::sleep_for(2500ms);  // into the attract loop; well on the way to 600 s
  for (size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].wait == Wait::kHold) runs[i].x->Run("xdotool windowfocus --sync " + runs[i].id + " key Escape");
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Run& run = runs[i];
    SCOPED_TRACE(std::to_string(static_cast<int>(c.wait)) + " " + (c.stop == kClose ? "close" : strsignal(c.stop)));
    // Each wait says what it waits on, the way to --start-at how far it is.
    const char* title = c.wait == Wait::kHold     ? "any key to close"
                        : c.wait == Wait::kMaking ? "making the pictures"
                                                  : "on the way to --start-at 600, at ";
    ASSERT_TRUE(WaitFor([&] { return run.x->Run("xdotool getwindowname " + run.id).find(title) != std::string::npos; }, 30s))
        << run.x->Run("xdotool getwindowname " + run.id) << ReadFileText(run.dir + "/err");
    EXPECT_EQ(run.show->Wait(0ms), -1) << "the wait did not hold";
    if (c.stop == kClose) {
      run.x->Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + run.id);
    } else {
      kill(run.show->pid(), c.stop);
    }
    EXPECT_EQ(run.show->Wait(2s), 255) << ReadFileText(run.dir + "/err");
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(run.dir)) {
      if (e.path().filename() != "pics") files.insert(e.path().filename().string());
    }
    if (c.wait == Wait::kMaking) {
      EXPECT_EQ(files, (std::set<std::string>{"err", "out"}));
      EXPECT_EQ(ReadFileText(run.dir + "/err"), "");
      const std::string pid = ReadFileText(std::filesystem::path(run.program).parent_path().string() + "/lostool.pid");
      ASSERT_FALSE(pid.empty());
      EXPECT_FALSE(std::filesystem::exists("/proc/" + pid.substr(0, pid.find('\n')))) << "lostool still runs";
      continue;
    }
    EXPECT_EQ(files, (std::set<std::string>{"err", "out", "p.keys", "r.gif", "t.jsonl"}));
    const std::string trace = ReadFileText(run.dir + "/t.jsonl");
    const std::string exit = c.wait == Wait::kHold ? "\"status\":0}\n" : "\"status\":255}\n";
    EXPECT_TRUE(trace.ends_with(exit)) << trace.substr(trace.size() > 200 ? trace.size() - 200 : 0);
    const std::string gif = ReadFileText(run.dir + "/r.gif");
    EXPECT_TRUE(gif.starts_with("GIF89a") && gif.ends_with(";")) << gif.size();
    EXPECT_NE(ReadFileText(run.dir + "/p.keys").find("\nseed 3\n"), std::string::npos);
  }
}

// Sharp scaling fills the window at 4:3 whatever its size, from whole rows where they fill
// it exactly; the default takes whole rows only where they fill most of the height.
TEST(WindowE2E, SharpScalingFillsTheWindowAtFourToThree) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const std::string dir = MakeTempDir("window-sharp");
  StillPictures(dir);
  struct Case {
    const char* scaling;
    int w, h;
    host::Rect picture;
    bool whole_rows;  // every emulated row the same number of window rows
  };
  const Case cases[] = {
      {"sharp", 500, 900, {0, 262, 500, 375}, false},  // the width filled, 1.875 rows a row
      {"sharp", 800, 600, {0, 0, 800, 600}, true},     // three rows a row fill it: exact
      {"auto", 700, 500, {16, 0, 667, 500}, false},    // two rows a row would fill 80 %
      {"auto", 1000, 460, {233, 30, 533, 400}, true},  // two rows a row fill 87 %
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scaling) + " " + std::to_string(c.w) + " x " + std::to_string(c.h));
    XServer x("1280x1024x24");
    ASSERT_FALSE(x.display().empty());
    x.Run("xdotool mousemove 0 0");
    std::vector<std::string> args = StillArgs(dir);
    args.insert(args.end(), {"--scale", "1", "--mute", "--scaling", c.scaling});
    Child show;
    show.Start(kQuadshow, args, dir, Env(x, dir), dir + "/out", dir + "/err");
    const std::string id = x.WindowNamed("^quadshow");
    ASSERT_FALSE(id.empty()) << "status " << show.Wait(0ms) << ": " << ReadFileText(dir + "/err");
    // At the corner, so that a tall window stays on the screen; asked again while the
    // window is not there yet (a window just mapped may take its first size again).
    const std::string place =
        "xdotool windowmove " + id + " 0 0 windowsize " + id + " " + std::to_string(c.w) + " " + std::to_string(c.h);
    x.Run(place);
    std::string why = "no screen grab";
    host::Rect win;
    WaitFor([&] {
      win = WindowRect(x, id);
      if (win.x != 0 || win.y != 0 || win.w != c.w || win.h != c.h) {
        x.Run(place);
        return why = "not moved and resized", false;
      }
      const Grab g = GrabRoot(x, dir + "/shot.rgb", 1280, 1024);
      if (g.px.empty()) return false;
      const host::Rect& p = c.picture;
      // Black outside the picture, which is blue to its borders.
      for (int y = 0; y < win.h; ++y) {
        for (int xx = 0; xx < win.w; ++xx) {
          const bool inside = xx >= p.x && xx < p.x + p.w && y >= p.y && y < p.y + p.h;
          if (!inside && g.At(win.x + xx, win.y + y) != 0) return why = "not black outside", false;
        }
      }
      for (int i = 0; i < p.w; ++i) {
        if (g.At(win.x + p.x + i, win.y + p.y) == 0 || g.At(win.x + p.x + i, win.y + p.y + p.h - 1) == 0) {
          return why = "a black column at the edge", false;
        }
      }
      for (int j = 0; j < p.h; ++j) {
        if (g.At(win.x + p.x, win.y + p.y + j) == 0 || g.At(win.x + p.x + p.w - 1, win.y + p.y + j) == 0) {
          return why = "a black row at the edge", false;
        }
      }
      if (c.whole_rows) {
        const int scale = p.h / kH;
        for (int j = 0; j < p.h; ++j) {
          for (int i = 0; i < p.w; ++i) {
            if (g.At(win.x + p.x + i, win.y + p.y + j) != g.At(win.x + p.x + i, win.y + p.y + j - j % scale)) {
              return why = "rows of unequal height", false;
            }
          }
        }
      }
      return why = "", true;
    }, 15s);
    EXPECT_EQ(why, "") << "window " << win.w << " x " << win.h;
    show.Kill();
  }
}

// The window's size at the start: --scale rows a row, else the largest scale that fits the
// desktop with room to spare, for the view or, with --overview, for the overview's canvas
// (half the scale given, its canvas being twice the view's size).
TEST(WindowE2E, TheWindowOpensAtTheScaleGivenOrTheLargestThatFits) {
  if (!HaveTools()) GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  const struct Case {
    std::vector<std::string> options;
    int w, h;
  } cases[] = {
      {{}, 1333, 1000},  // 1920 x 1200 less a tenth: 5 rows a row
      {{"--no-aspect"}, 1600, 1000},
      {{"--scale", "2"}, 533, 400},
      {{"--overview"}, 1693, 920},  // the overview 1016 x 460 at 2
      {{"--overview", "--scale", "2"}, 847, 460},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    SCOPED_TRACE(what);
    const std::string dir = MakeTempDir("window-size");
    XServer x("1920x1200x24");
    ASSERT_FALSE(x.display().empty());
    std::vector<std::string> args = {"--frontend", "window", "--dir", kPictures, "--machine", "fast", "--mute",
                                     "--until", "30"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Child show;
    show.Start(kQuadshow, args, dir, Env(x, dir, false), dir + "/out", dir + "/err");
    const std::string id = x.WindowNamed("^quadshow");
    ASSERT_FALSE(id.empty()) << ReadFileText(dir + "/err");
    const host::Rect win = WindowRect(x, id);
    EXPECT_EQ(win.w, c.w);
    EXPECT_EQ(win.h, c.h);
    x.Run(std::string(QUADSHOW_BINARY_DIR) + "/tests/close_window " + id);
    EXPECT_EQ(show.Wait(10s), 255) << ReadFileText(dir + "/err");
  }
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
  EXPECT_FALSE(x.WindowNamed("^quadshow").empty());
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
