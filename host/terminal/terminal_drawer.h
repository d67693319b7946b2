// The terminal's drawing thread: it renders the pictures handed to it and writes them to
// standard output, so that the emulated clock never waits for the terminal.
//
// Invariants: at most one job waits. A job handed over while the one before is still being
// rendered or written replaces the one waiting, so a slow terminal sees fewer frames, never
// later ones; a new size in a replaced job is kept for the job that replaces it. Each job is
// written whole: the picture, then the status lines over its first rows in the terminal's
// own colours. Stop returns only once nothing is being written, so that the terminal can
// change hands. In the crt look, where the renderer draws images, the drawing thread makes
// the look's picture at the image's size (host::CrtPicture: only the rows that changed) and
// the renderer draws it one for one; in the symbol modes every look is drawn plain.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/realtime/live_picture.h"
#include "host/render/look.h"
#include "host/run/presentation.h"
#include "host/terminal/frame_renderer.h"
#include "host/terminal/terminal_mode.h"

namespace host::terminal {

// A frame as the adapter shows it: 320 x 200 colour indices and the 256 DAC colours, and the
// look to show it in.
struct TerminalPicture {
  std::vector<uint8_t> indices = std::vector<uint8_t>(PictureRenderer::kFrameWidth * PictureRenderer::kFrameHeight);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256);
  Look look = Look::kPlain;
};

// What the drawing thread makes of one picture: its pixels, and in the crt look, where the
// renderer draws images, the look's picture at the image's size, renewed only in the rows
// that changed; the renderer writes it to out.
class TerminalPainter {
 public:
  void Paint(FrameRenderer& renderer, const TerminalPicture& picture, std::string* out);

 private:
  PixelPicture xrgb_;
  CrtPicture crt_;
};

class TerminalDrawer {
 public:
  // backed: the status lines stand on a black kitty image over the picture's (without it a
  // kitty image shows through their cells' background).
  explicit TerminalDrawer(std::unique_ptr<FrameRenderer> renderer, bool backed = false)
      : renderer_(std::move(renderer)), backed_(backed) {}
  ~TerminalDrawer() { Stop(); }
  TerminalDrawer(const TerminalDrawer&) = delete;
  TerminalDrawer& operator=(const TerminalDrawer&) = delete;

  void Start();
  // Ends the thread; a job still waiting is dropped.
  void Stop();
  // Draws picture with status over it (lines from its top); with a size, the screen is
  // cleared and everything drawn at that size.
  void Submit(const TerminalPicture& picture, const std::vector<std::string>& status,
              std::optional<TerminalSize> size = std::nullopt);

 private:
  struct Job {
    TerminalPicture picture;
    std::optional<TerminalSize> size;
    std::vector<std::string> status;
  };
  void Loop();

  std::unique_ptr<FrameRenderer> renderer_;  // used by the thread alone while it runs
  const bool backed_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Job waiting_;  // guarded by mutex_, as are the two below
  bool job_waiting_ = false;
  bool stop_ = false;
};

}  // namespace host::terminal
