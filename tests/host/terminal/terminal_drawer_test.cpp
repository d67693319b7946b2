// The terminal's drawing thread against a renderer that holds its first frame: frames that
// come meanwhile replace one another, and a size handed with a replaced frame is not lost.
#include "host/terminal/terminal_drawer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace host::terminal {
namespace {

// Notes the first pixel of each frame and each size; writes nothing. Its first Render waits
// until it is let go.
class HeldRenderer final : public FrameRenderer {
 public:
  void Resize(int cols, int, PixelSize) override {
    std::lock_guard lock(mutex);
    sizes.push_back(cols);
  }
  void Render(const uint32_t* frame, std::string*) override {
    std::unique_lock lock(mutex);
    frames.push_back(frame[0]);
    changed.notify_all();
    changed.wait(lock, [this] { return let_go; });
  }
  PixelSize ImageSize() const override { return {}; }
  void RenderPicture(const uint32_t*, int, int, std::string*) override {}
  // Waits until n frames were rendered; false after a while.
  bool WaitFor(size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return frames.size() >= n; });
  }
  void LetGo() {
    std::lock_guard lock(mutex);
    let_go = true;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool let_go = false;
  std::vector<uint32_t> frames;
  std::vector<int> sizes;
};

TerminalPicture Coloured(uint32_t colour) {
  TerminalPicture picture;
  picture.palette[0] = colour;
  return picture;
}

TEST(TerminalDrawer, ALateFrameReplacesTheWaitingOneAndKeepsItsSize) {
  auto owned = std::make_unique<HeldRenderer>();
  HeldRenderer& renderer = *owned;
  TerminalDrawer drawer(std::move(owned));
  drawer.Start();
  drawer.Submit(Coloured(1), {}, TerminalSize{.cols = 100});
  ASSERT_TRUE(renderer.WaitFor(1));
  // While the first is being drawn: a resize, then a frame without one.
  drawer.Submit(Coloured(2), {}, TerminalSize{.cols = 120});
  drawer.Submit(Coloured(3), {});
  renderer.LetGo();
  ASSERT_TRUE(renderer.WaitFor(2));
  drawer.Stop();
  EXPECT_EQ(renderer.frames, (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(renderer.sizes, (std::vector<int>{100, 120}));
}

}  // namespace
}  // namespace host::terminal
