// Files dropped on the window: the show starts again with them, made into its pictures as
// --pictures makes them. No program here can make a real XDND drop, so SDL's own drop events
// are pushed into the window module's SDL while the window front end plays in this process,
// under a private Xvfb; from there they take the road a real drop takes.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "host/driver/driver_loader.h"
#include "host/files/png.h"
#include "host/window/window_session.h"
#include "tests/support/xvfb.h"

namespace {

using testing_support::MakeTempDir;
using testing_support::RunProgram;

TEST(WindowDrop, ADroppedImageStartsTheShowAgainWithIt) {
  if (!testing_support::OnPath("Xvfb") || !testing_support::OnPath("xdotool") || !testing_support::OnPath("convert")) {
    GTEST_SKIP() << "needs Xvfb, xdotool and ImageMagick (tools/setup.sh installs them)";
  }
  const std::string dir = MakeTempDir("drop");
  ASSERT_EQ(std::system(("convert -size 640x480 plasma:fractal -seed 11 " + dir + "/mine.png").c_str()), 0);
  testing_support::XServer x;
  ASSERT_FALSE(x.display().empty());
  setenv("DISPLAY", x.display().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string error;
  const QsDriver* driver =
      host::LoadWindowDriverAt(std::string(QUADSHOW_BINARY_DIR) + "/" + host::kWindowModuleName, &error);
  ASSERT_NE(driver, nullptr) << error;

  // Headless up to the attract loop (the pictures' dump written on the way), then seconds
  // of the window; the drop comes once the window shows, and the show made again with the
  // image goes the same way.
  host::Options options;
  options.dir = std::string(QUADSHOW_SOURCE_DIR) + "/pictures";
  options.dir_given = true;
  options.profile = platform::FindProfile("fast");
  options.time = platform::TimeOfDay{12, 0, 0, 0};
  options.seed = 1;
  options.open_slot = 3;
  options.mute = true;
  options.dump = dir + "/dump";
  options.start_at = host::ScriptTime{14, 0};
  options.until_ns = 6'000'000'000ull;  // the attract loop begins at 1.7 s here
  std::atomic<bool> dropped = false;
  host::WindowSession window(options, driver);
  ASSERT_EQ(window.Open(), "");
  std::thread dropper([&] {
    if (x.WindowNamed("quadshow").empty()) return;
    // SDL's functions from the library the module loaded.
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (sdl == nullptr) return;
    auto push = reinterpret_cast<int (*)(SDL_Event*)>(dlsym(sdl, "SDL_PushEvent"));
    auto strdup = reinterpret_cast<char* (*)(const char*)>(dlsym(sdl, "SDL_strdup"));
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    push(&e);
    e.type = SDL_DROPFILE;
    e.drop.file = strdup((dir + "/mine.png").c_str());
    push(&e);
    e = SDL_Event{};
    e.type = SDL_DROPCOMPLETE;
    push(&e);
    dropped = true;
  });
  const int status = window.Run();
  dropper.join();
  ASSERT_TRUE(dropped);
  EXPECT_EQ(status, 255);  // ended by --until

  // The image took the first place, schutz.los in the lower-right quadrant, as lostool
  // encode makes it; the rest are the folder's.
  ASSERT_EQ(RunProgram("tools/lostool/lostool", {"encode", dir + "/mine.png", "-o", dir + "/schutz.los", "--format",
                                                 "text", "--packed"})
                .status,
            0);
  ASSERT_EQ(RunProgram("tools/lostool/lostool",
                       {"render", dir + "/schutz.los", "--at", "320,200", "--no-palette", "-o", dir + "/want.png"})
                .status,
            0);
  host::IndexedImage shown, want;
  ASSERT_EQ(host::ReadIndexedPng(dir + "/dump/pictures.png", &shown), "");
  ASSERT_EQ(host::ReadIndexedPng(dir + "/want.png", &want), "");
  int differ = 0;
  for (int y = 200; y < 400; ++y) {
    for (int xx = 320; xx < 640; ++xx) differ += shown.pixels[y * 640 + xx] != want.pixels[y * 640 + xx];
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
